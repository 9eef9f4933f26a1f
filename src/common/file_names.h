#pragma once
// Names taken from file paths.

#include <QString>

// The last component of the path (trailing separators ignored) without its
// last extension; a name whose only dot leads it, or that ends in its dot, has
// no extension. "/a/My List.csv" gives "My List", "/a/.hidden" ".hidden".
QString path_stem(const QString& path);
