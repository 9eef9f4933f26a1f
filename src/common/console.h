#pragma once
// Writes one line to standard output and flushes it: how failures of
// background work (loading and saving preferences, reading a project) are
// reported.

#include <QString>

#include <string_view>

void print_line(std::string_view utf8);
void print_line(const QString& line);
