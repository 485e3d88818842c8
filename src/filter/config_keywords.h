// Keyword tables of the XML configuration: integer codes and the document's
// keywords for them, ordered by code.
#pragma once

#include <initializer_list>
#include <vector>

struct KeywordEntry {
  int code;
  const char* keyword;
};

class KeywordTable {
 public:
  using const_iterator = std::vector<KeywordEntry>::const_iterator;

  KeywordTable(std::initializer_list<KeywordEntry> entries) : entries_(entries) {}

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // The keyword of a code, or null when the table has no entry for it.
  const char* KeywordOf(int code) const;

 private:
  std::vector<KeywordEntry> entries_;
};

// First entry, from the lowest code up, whose keyword equals the text byte for
// byte; the table's end when none does (or the text is null).
KeywordTable::const_iterator FindKeyByName(const KeywordTable& table, const char* keyword);

// Looks a keyword up and stores its code; false when the table lacks it.
bool LookupKeyword(const KeywordTable& table, const char* keyword, int* code);

// The eight tables the configuration readers and writers share. The filter
// object holds one set, filled once when it is made.
struct KeywordTables {
  KeywordTables();

  KeywordTable quality;
  KeywordTable colorSpace;
  KeywordTable matrix;
  KeywordTable resizeMethod;
  KeywordTable placement;
  KeywordTable frcMethod;
  KeywordTable deintMethod;
  KeywordTable aiModel;
};
