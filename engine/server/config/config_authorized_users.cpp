/*
 * Maps user-name patterns to rights masks and moves them to and from the configuration body.
 * Authorize tries the patterns against a user name, while the editing methods look an entry up by
 * the pattern's own text. The body holds a count followed by pattern and rights pairs, so reader
 * and writer must keep the same order.
 */
#include "engine/server/config/config_authorized_users.h"

#include "engine/foundation/strings/pattern_match.h"
#include "engine/server/config/config_buffer.h"

namespace vorlex {

std::uint32_t TConfigAuthorizedUsers::Authorize(const std::string& UserName) const {
  for (const auto& [Pattern, Entry] : FPatterns) {
    // The first match decides and masks are never combined: if "a*" comes before "ab*", user "abc"
    // gets the rights of "a*" alone.
    if (MatchString(UserName, Pattern, false, {}, false)) return Entry->Rights();
  }
  return 0;
}

bool TConfigAuthorizedUsers::Add(const std::string& Pattern, std::uint32_t Rights) {
  return FPatterns.Add(Pattern, std::make_unique<TConfigPatternRights>(Rights));
}

bool TConfigAuthorizedUsers::Modify(const std::string& Pattern, std::uint32_t Rights) {
  TConfigPatternRights* Entry = FPatterns.Find(Pattern);
  if (Entry == nullptr) return false;
  Entry->SetRights(Rights);
  return true;
}

bool TConfigAuthorizedUsers::Remove(const std::string& Pattern) {
  return FPatterns.Remove(Pattern);
}

bool TConfigAuthorizedUsers::Get(const std::string& Pattern, std::uint32_t& Rights) const {
  const TConfigPatternRights* Entry = FPatterns.Find(Pattern);
  if (Entry == nullptr) return false;
  Rights = Entry->Rights();
  return true;
}

void TConfigAuthorizedUsers::AppendPatterns(std::vector<std::string>& List) const {
  for (const auto& Item : FPatterns) List.push_back(Item.first);
}

void TConfigAuthorizedUsers::ReadFromBuffer(TConfigBuffer& Buffer) {
  // Each pattern takes at least its text's length and its rights.
  const std::uint32_t Count = Buffer.ReadCount(8);
  for (std::uint32_t I = 0; I < Count; ++I) {
    const std::string Pattern = Buffer.ReadStr();
    // The pattern is read in its own statement because the order in which call arguments are
    // evaluated is unspecified. A repeated pattern keeps its first rights, since Add refuses it.
    Add(Pattern, Buffer.ReadLongWord());
  }
}

void TConfigAuthorizedUsers::WriteToBuffer(TConfigBuffer& Buffer) const {
  Buffer.WriteLongWord(static_cast<std::uint32_t>(FPatterns.Count()));
  for (const auto& [Pattern, Entry] : FPatterns) {
    Buffer.WriteStr(Pattern);
    Buffer.WriteLongWord(Entry->Rights());
  }
}

}  // namespace vorlex
