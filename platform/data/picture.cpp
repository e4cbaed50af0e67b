#include "platform/data/picture.h"

#include "platform/data/stream.h"

namespace vorlex {

void TPicture::LoadFromStream(TStream& Source) {
  std::string Bytes(static_cast<std::size_t>(Source.Size()), '\0');
  Source.SetPosition(0);
  if (!Bytes.empty()) Source.ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  FBytes = std::move(Bytes);
}

void TPicture::SaveToStream(TStream& Dest) const {
  Dest.SetSize(0);
  Dest.SetPosition(0);
  if (!FBytes.empty()) Dest.WriteBuffer(FBytes.data(), static_cast<std::int64_t>(FBytes.size()));
}

void TPicture::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TPicture*>(Source)) {
    FBytes = Other->FBytes;
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vorlex
