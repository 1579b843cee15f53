// NX_Object: the root of the library's classes. Every object carries a reference count and
// answers kind tests by class name (IsA), which asks the class and then its bases; the system
// tests kinds this way and has no other run-time type information.
//
// Ownership: shared objects die with their last reference (Release at a count of 1 deletes the
// object); objects with a single owner (items of an owning array, children of a window) are
// deleted by that owner whatever their count. The count is atomic, so references may be taken
// and dropped on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "NX_Common_V1/NX_String.h"

class NX_Object {
 public:
  NX_Object() = default;
  NX_Object(const NX_Object&) = delete;
  NX_Object& operator=(const NX_Object&) = delete;
  virtual ~NX_Object() = default;

  static const char* ClassName() { return "NX_Object"; }
  virtual NX_String GetClassName() const { return NX_String(ClassName()); }
  // True when the object is of the named class or derives from it (exact, case-sensitive).
  virtual bool IsA(const char* name) const;
  bool IsA(const NX_String& name) const { return IsA(name.c_str()); }

  void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  // Adds a reference only while the object is still alive (its count above 0); a lookup in a
  // shared list uses it, so it never revives an object whose last reference is being dropped.
  bool TryAddRef();
  // Takes one from the count; the object deletes itself when the count was 1.
  void Release();
  // Takes one from the count and keeps the object also at 0: an owner hands its object to a
  // caller that counts it anew, as a function answering a plain pointer to a new object does.
  void ReleaseToCaller() { m_refCount.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_refCount{0};
};

// Gives a class its own name: the static ClassName, GetClassName and an IsA that answers for
// the name and otherwise asks the base class.
#define NX_DECLARE_CLASS(ClassType, BaseType)                        \
 public:                                                             \
  static const char* ClassName() {                                   \
    return #ClassType;                                               \
  }                                                                  \
  NX_String GetClassName() const override {                          \
    return NX_String(ClassName());                                   \
  }                                                                  \
  using BaseType::IsA;                                               \
  bool IsA(const char* name) const override {                        \
    return NX_ClassNameIs(name, ClassName()) || BaseType::IsA(name); \
  }                                                                  \
                                                                     \
 private:

bool NX_ClassNameIs(const char* name, const char* className);

// A class with nothing but the object basics.
class NX_Nothing : public NX_Object {
  NX_DECLARE_CLASS(NX_Nothing, NX_Object)
};

// Counted pointer to an NX_Object (or a class derived from it); null is allowed.
template <class T = NX_Object>
class NX_Ptr {
 public:
  NX_Ptr() = default;
  NX_Ptr(T* object) : m_object(object) {  // NOLINT(google-explicit-constructor)
    if (m_object) m_object->AddRef();
  }
  NX_Ptr(const NX_Ptr& other) : NX_Ptr(other.m_object) {}
  NX_Ptr(NX_Ptr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  ~NX_Ptr() {
    if (m_object) m_object->Release();
  }

  NX_Ptr& operator=(T* object) {
    if (object == m_object) return *this;
    if (object) object->AddRef();
    T* old = m_object;
    m_object = object;
    if (old) old->Release();
    return *this;
  }
  NX_Ptr& operator=(const NX_Ptr& other) { return *this = other.m_object; }
  NX_Ptr& operator=(NX_Ptr&& other) noexcept {
    if (this != &other) {
      T* old = m_object;
      m_object = other.m_object;
      other.m_object = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  T* Get() const { return m_object; }
  // Gives up the reference without deleting the object when it was the last (ReleaseToCaller):
  // for a function that answers a plain pointer its caller counts.
  T* HandOver() {
    T* object = m_object;
    m_object = nullptr;
    if (object) object->ReleaseToCaller();
    return object;
  }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};
