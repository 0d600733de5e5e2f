<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FileOperation</name>
    <message numerus="yes">
        <source>Copying %n items...</source>
        <translation>
            <numerusform>Copying %n item...</numerusform>
            <numerusform>Copying %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Duplicating %n items...</source>
        <translation>
            <numerusform>Duplicating %n item...</numerusform>
            <numerusform>Duplicating %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %n items...</source>
        <translation>
            <numerusform>Moving %n item...</numerusform>
            <numerusform>Moving %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Deleting %n items...</source>
        <translation>
            <numerusform>Deleting %n item...</numerusform>
            <numerusform>Deleting %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Creating %n aliases...</source>
        <translation>
            <numerusform>Creating %n alias...</numerusform>
            <numerusform>Creating %n aliases...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Creating %n symlinks...</source>
        <translation>
            <numerusform>Creating %n symlink...</numerusform>
            <numerusform>Creating %n symlinks...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %n items to private trash...</source>
        <translation>
            <numerusform>Moving %n item to private trash...</numerusform>
            <numerusform>Moving %n items to private trash...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %n items to trash...</source>
        <translation>
            <numerusform>Moving %n item to trash...</numerusform>
            <numerusform>Moving %n items to trash...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moving %n items from trash...</source>
        <translation>
            <numerusform>Moving %n item from trash...</numerusform>
            <numerusform>Moving %n items from trash...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Renaming %n items...</source>
        <translation>
            <numerusform>Renaming %n item...</numerusform>
            <numerusform>Renaming %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Compressing %n items...</source>
        <translation>
            <numerusform>Compressing %n item...</numerusform>
            <numerusform>Compressing %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n items of “%1” were not extracted: their paths lead outside the destination folder.</source>
        <translation>
            <numerusform>%n item of “%1” was not extracted: its path leads outside the destination folder.</numerusform>
            <numerusform>%n items of “%1” were not extracted: their paths lead outside the destination folder.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Receiving %n items...</source>
        <translation>
            <numerusform>Receiving %n item...</numerusform>
            <numerusform>Receiving %n items...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Adding %n items to “%1”...</source>
        <translation>
            <numerusform>Adding %n item to “%1”...</numerusform>
            <numerusform>Adding %n items to “%1”...</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Cut Items Were Not Put Back</source>
        <translation>
            <numerusform>%n Cut Item Was Not Put Back</numerusform>
            <numerusform>%n Cut Items Were Not Put Back</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FileItem</name>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message numerus="yes">
        <source>About %n seconds remaining</source>
        <translation>
            <numerusform>About %n second remaining</numerusform>
            <numerusform>About %n seconds remaining</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>About %n minutes remaining</source>
        <translation>
            <numerusform>About %n minute remaining</numerusform>
            <numerusform>About %n minutes remaining</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>About %n hours remaining</source>
        <translation>
            <numerusform>About %n hour remaining</numerusform>
            <numerusform>About %n hours remaining</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln items</source>
        <translation>
            <numerusform>%1 of %Ln item</numerusform>
            <numerusform>%1 of %Ln items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Showing the first %1 of %n pages.</source>
        <translation>
            <numerusform>Showing the first %1 of %n page.</numerusform>
            <numerusform>Showing the first %1 of %n pages.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n pages</source>
        <translation>
            <numerusform>%n page</numerusform>
            <numerusform>%n pages</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FolderStatusLine</name>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln items selected</source>
        <translation>
            <numerusform>%Ln item selected</numerusform>
            <numerusform>%Ln items selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AppRequests</name>
    <message numerus="yes">
        <source>%n items were given; at most %1 are taken in one request.</source>
        <translation>
            <numerusform>%n item was given; at most %1 are taken in one request.</numerusform>
            <numerusform>%n items were given; at most %1 are taken in one request.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The items lie in %n folders; at most %1 windows open for one request.</source>
        <translation>
            <numerusform>The items lie in %n folder; at most %1 windows open for one request.</numerusform>
            <numerusform>The items lie in %n folders; at most %1 windows open for one request.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Localizable</name>
    <message numerus="yes">
        <source>%Ln bytes</source>
        <translation>
            <numerusform>%Ln byte</numerusform>
            <numerusform>%Ln bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeleteConfirmation</name>
    <message numerus="yes">
        <source>Are you sure you want to permanently erase the %n items in the Trash?</source>
        <translation>
            <numerusform>Are you sure you want to permanently erase the %n item in the Trash?</numerusform>
            <numerusform>Are you sure you want to permanently erase the %n items in the Trash?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchInfoView</name>
    <message numerus="yes">
        <source>%n items</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
</TS>
