// A sorted list of table correlation names, used by the join analysis. Names
// are ordered and found by the operating system's file-name comparison, which
// ignores case.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

// The list order: OSCompareFileNames of the two names.
int CompareSourceAliases(const std::string& A, const std::string& B);

class TSourceAliasStringList {
 public:
  // AcceptDuplicates: Add keeps a name that is already present.
  explicit TSourceAliasStringList(bool AcceptDuplicates = false)
      : FAcceptDuplicates(AcceptDuplicates) {}

  // Inserts the name at its sorted place; a present name is not added again
  // unless duplicates are accepted. Returns the name's index.
  int Add(const std::string& Name);
  // Binary search: true when found; Index is the (first) match or the place
  // where the name would be inserted.
  bool Find(const std::string& Name, int& Index) const;
  // Orders the names (after direct edits).
  void Sort();

  int Count() const { return static_cast<int>(FNames.size()); }
  const std::string& operator[](int Index) const { return FNames[Index]; }
  void Clear() { FNames.clear(); }

 private:
  std::vector<std::string> FNames;
  bool FAcceptDuplicates;
};

}  // namespace vorlex
