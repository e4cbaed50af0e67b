// The root of the data-access library's classes: TObject gives every class a
// virtual destructor and a class name for messages; TPersistent adds the
// assignment protocol (Assign asks the source, AssignTo refuses by default)
// that collections and definitions copy themselves with.
#pragma once

#include <functional>
#include <string>

namespace vorlex {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class name without namespace ("TStringList"), for messages.
  std::string ClassName() const;
};

// A plain notification: who sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  // Copies Source into this object. The base hands the work to
  // Source->AssignTo(this); with no source, or a source that cannot, raises
  // EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent* Source);

 protected:
  // Copies this object into Dest; the base refuses as above.
  virtual void AssignTo(TPersistent* Dest) const;

  // The object that owns this one, for naming paths; none here.
  virtual TPersistent* GetOwner() const { return nullptr; }

  friend class TCollection;
};

}  // namespace vorlex
