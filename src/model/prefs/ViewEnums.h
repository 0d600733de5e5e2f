#pragma once

#include "model/utilities/RawValueEnum.h"

// How a folder is presented.
enum class FileViewType { Icons, List, Table, Gallery };

// The key by which a folder's items are sorted.
enum class FileSortType {
    Name,
    Kind,
    DateCreated,
    DateAdded,
    DateModified,
    DateOpened,
    Size,
    OriginalSize,
    CompressedSize,
    Tags,
    Folder,
    Rating,
    FinderComment,
    PixelSize,
    // Of the Trash's items, from their records.
    DateDeleted,
    OriginalLocation,
    Other
};

enum class FileOrderType { Ascending, Descending };

// File-name extensions: always shown; hidden for known types; shown as the system's file browser does.
enum class ShowExtension { Show, Hide, Finder };

// The application's appearance; None follows the desktop.
enum class AppColorScheme { Light, Dark, None };

template <>
struct RawValueTable<FileViewType>
{
    static constexpr std::array<std::string_view, 4> names{"Icons", "List", "Table", "Gallery"};
};

template <>
struct RawValueTable<FileSortType>
{
    static constexpr std::array<std::string_view, 17> names {"Name", "Kind", "DateCreated", "DateAdded",
        "DateModified", "DateOpened", "Size", "OriginalSize", "CompressedSize", "Tags", "Folder", "Rating",
        "FinderComment", "PixelSize", "DateDeleted", "OriginalLocation", "Other"};
};

template <>
struct RawValueTable<FileOrderType>
{
    static constexpr std::array<std::string_view, 2> names{"Ascending", "Descending"};
};

template <>
struct RawValueTable<ShowExtension>
{
    static constexpr std::array<std::string_view, 3> names{"Show", "Hide", "Finder"};
};

template <>
struct RawValueTable<AppColorScheme>
{
    static constexpr std::array<std::string_view, 3> names{"Light", "Dark", "None"};
};
