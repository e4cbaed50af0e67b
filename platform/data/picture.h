// TPicture: an image held as the bytes of its graphic's stream (a bitmap or
// another image file's bytes), the form a graphic field or parameter keeps
// it in. The library draws nothing; a user interface decodes the bytes.
#pragma once

#include <string>

#include "platform/data/object.h"

namespace vorlex {

class TStream;

class TPicture : public TPersistent {
 public:
  // Whether the picture holds a graphic at all.
  bool HasGraphic() const { return !FBytes.empty(); }
  const std::string& Bytes() const { return FBytes; }
  void SetBytes(std::string Value) { FBytes = std::move(Value); }
  // The whole stream, from its start, becomes the graphic / the graphic
  // becomes the whole content of Dest.
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest) const;

  void Assign(const TPersistent* Source) override;

 private:
  std::string FBytes;
};

}  // namespace vorlex
