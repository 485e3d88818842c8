/*
 * Translates between integer codes and configuration keywords by scanning short tables from front
 * to back. One constructor fills all the tables, and the lookups work on whichever table the
 * caller passes.
 */
#include "filter/config_keywords.h"

#include <cstring>

// Code 0 has an entry in some tables only: quality gives "normal", while matrix starts at 1 and
// gives null. Callers must handle the null.
const char* KeywordTable::KeywordOf(int code) const {
  for (const KeywordEntry& entry : entries_) {
    if (entry.code == code) return entry.keyword;
  }
  return nullptr;
}

KeywordTable::const_iterator FindKeyByName(const KeywordTable& table, const char* keyword) {
  // strcmp must not receive a null pointer, so a missing keyword counts as not found.
  if (!keyword) return table.end();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (std::strcmp(it->keyword, keyword) == 0) return it;
  }
  return table.end();
}

// On failure *code keeps its previous value, so a caller can preset a default.
bool LookupKeyword(const KeywordTable& table, const char* keyword, int* code) {
  auto it = FindKeyByName(table, keyword);
  if (it == table.end()) return false;
  *code = it->code;
  return true;
}

// The resize table has no "spline36": the settings record cannot express it,
// although the document and the start of streaming understand it.
KeywordTables::KeywordTables()
    : quality{{0, "normal"}, {1, "low"}, {2, "high"}},
      colorSpace{{0, "yv12"}, {1, "nv12"}, {2, "rgb32"}, {3, "argb32"}},
      matrix{{1, "bt601"}, {2, "bt709"}},
      resizeMethod{{1, "bilinear"}, {2, "bicubic"}, {3, "lanczos"}, {4, "superresolution"}},
      placement{{0, "standard"}, {1, "stretch"}},
      frcMethod{{1, "nearestneighbour"}, {2, "motioncompensated"}, {3, "motioncompensated_hq"}},
      deintMethod{{1, "weave"}, {2, "blend"}, {3, "bob"}, {4, "motionadaptive"},
                  {5, "motioncompensated"}},
      aiModel{{0, "none"}, {1, "upconv7"}, {2, "espcn"}} {}
