#include "model/operations/ClipboardFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage smallImage()
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

TEST(ClipboardFiles, textIsNamedByWhatItHolds)
{
    const struct
    {
        const char* text;
        const char* extension;
    } cases[] = {
        {" \n\t ", "txt"},
        {"Dear Ada,\nthanks.", "txt"},
        {"\n  [1, 2, {\"a\": null}]  \n", "json"},
        {"{not json}", "txt"},
        {"42", "txt"},
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "txt"},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"x\"><dict/>", "plist"},
        {"<?xml version=\"1.0\"?><note/>", "xml"},
        {"<!DOCTYPE HTML><p>hi", "html"},
        {"<HTML><body/></HTML>", "html"},
        {"<!doctype  html>", "txt"},
        {"\n\n#!/usr/bin/env python3\nprint(1)", "py"},
        {"#!/usr/bin/perl\n# not python? python!", "py"},
        {"#!/usr/bin/env node\n", "js"},
        {"#!/usr/bin/ruby", "rb"},
        {"#!/bin/sh\necho", "sh"},
        {"echo\n#!/bin/sh", "txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniffTextFileExtension(QString::fromUtf8(c.text)), QLatin1String(c.extension)) << c.text;
}

TEST(ClipboardFiles, textWinsOverDataAndTheImageIsStillFound)
{
    QMimeData both;
    both.setText(QStringLiteral("#!/bin/sh\n"));
    both.setData(QStringLiteral("image/png"), encoded(smallImage(), "png"));
    EXPECT_TRUE(canCreateFileFromClipboard(&both));
    EXPECT_EQ(pasteboardFileExtension(&both), QStringLiteral("sh"));
    EXPECT_EQ(pasteboardFileData(&both), QByteArray("#!/bin/sh\n"));
    ASSERT_TRUE(pasteboardImage(&both));
    EXPECT_EQ(pasteboardImage(&both)->size(), QSize(5, 4));
}

TEST(ClipboardFiles, dataIsNamedByItsTypeAndUnknownTypesCannotBeSaved)
{
    QMimeData empty;
    EXPECT_FALSE(canCreateFileFromClipboard(&empty));
    EXPECT_FALSE(pasteboardFileExtension(&empty));
    EXPECT_FALSE(pasteboardFileData(&empty));
    EXPECT_FALSE(pasteboardImage(&empty));
    EXPECT_FALSE(canCreateFileFromClipboard(nullptr));

    QMimeData tiff;
    const QByteArray tiffBytes = encoded(smallImage(), "tiff");
    tiff.setData(QStringLiteral("image/tiff"), tiffBytes);
    EXPECT_TRUE(canCreateFileFromClipboard(&tiff));
    EXPECT_EQ(pasteboardFileExtension(&tiff), QStringLiteral("tiff"));
    EXPECT_EQ(pasteboardFileData(&tiff), tiffBytes);
    ASSERT_TRUE(pasteboardImage(&tiff));

    // PDF is preferred over a type offered before it.
    QMimeData pdf;
    pdf.setData(QStringLiteral("application/zip"), "PK");
    pdf.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
    EXPECT_EQ(pasteboardFileExtension(&pdf), QStringLiteral("pdf"));
    EXPECT_EQ(pasteboardFileData(&pdf), QByteArray("%PDF-1.4"));
    EXPECT_FALSE(pasteboardImage(&pdf));

    QMimeData unknown;
    unknown.setData(QStringLiteral("application/x-arvenzo-nothing-known"), "bytes");
    EXPECT_FALSE(canCreateFileFromClipboard(&unknown));
    EXPECT_FALSE(pasteboardFileExtension(&unknown));
    // The bytes are there; only their name is unknown.
    EXPECT_EQ(pasteboardFileData(&unknown), QByteArray("bytes"));

    // An image held as an object, as another Qt program puts it.
    QMimeData object;
    object.setImageData(smallImage());
    EXPECT_TRUE(canCreateFileFromClipboard(&object));
    ASSERT_TRUE(pasteboardImage(&object));
}

TEST(ClipboardFiles, imagesAreWrittenInEveryOfferedFormat)
{
    const QStringList names = clipboardImageFormatNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), QStringLiteral("png"));
    for (const QString& name : names) {
        const QByteArray bytes = encodeClipboardImage(smallImage(), name);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        EXPECT_EQ(QImage::fromData(bytes).size(), QSize(5, 4)) << name.toStdString();
    }
    EXPECT_TRUE(encodeClipboardImage(smallImage(), QStringLiteral("svg")).isEmpty());
    EXPECT_TRUE(encodeClipboardImage(QImage(), QStringLiteral("png")).isEmpty());
}

} // namespace
