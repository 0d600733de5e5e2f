#pragma once

#include "model/utilities/RawValueEnum.h"

// How a file view divides its items into sections; the raw values are a stored format.
enum class FileGroupType {
    None,
    DateCreated,
    DateAdded,
    DateModified,
    DateOpened,
    Kind,
    Size,
    Tags,
    PixelSize
};

template <> struct RawValueTable<FileGroupType>
{
    static constexpr std::array<std::string_view, 9> names {"None", "DateCreated", "DateAdded",
        "DateModified", "DateOpened", "Kind", "Size", "Tags", "PixelSize"};
};
