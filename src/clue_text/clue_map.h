#pragma once
// The clue map: the clue of every phrase, keyed by the phrase exactly as the
// word list holds it. It iterates in the order in which the phrases first
// got a clue entry; that order is the order of clue edits and of the CSV rows.

#include "common/ordered_map.h"

#include <QString>

using ClueMap = OrderedMap<QString, QString>;
