// The library's containers and its lock.
//
// NX_Array: a growable array of fixed-size items, built, assigned and destroyed through virtual
// hooks (plain bytes in the base; NX_TypedArray holds values of a C++ type). Capacity starts at
// 8 and doubles. Items are moved within the block byte for byte, so an item type must be
// relocatable that way (plain data, pointers, NX_String).
//
// NX_PtrList<T> / NX_PtrArray: a growable array of pointers that may own its items (an owning
// array passes every item it drops to DeleteItem) and carries its own lock, which users of a
// shared list take explicitly with Lock/Unlock.
//
// Positions are checked: a position outside the array fails a check (NX_VERIFY) and the
// operation does nothing, or hands out a scratch item, so memory outside the array is never
// touched. None of the arrays is thread-safe by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "NX_Common_V1/NX_Object.h"

// A critical section: recursive for its owning thread. A derived lock may act on its
// entries and releases (a database ends a change at its outermost release).
class NX_Lock {
 public:
  NX_Lock() = default;
  NX_Lock(const NX_Lock&) = delete;
  NX_Lock& operator=(const NX_Lock&) = delete;
  virtual ~NX_Lock() = default;

  virtual void Enter() { m_mutex.lock(); }
  virtual void Leave() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Holds a lock for the lifetime of a scope.
class NX_AutoLock {
 public:
  explicit NX_AutoLock(NX_Lock& lock) : m_lock(lock) { m_lock.Enter(); }
  NX_AutoLock(const NX_AutoLock&) = delete;
  NX_AutoLock& operator=(const NX_AutoLock&) = delete;
  ~NX_AutoLock() { m_lock.Leave(); }

 private:
  NX_Lock& m_lock;
};

class NX_Array : public NX_Object {
 public:
  static constexpr int32_t kInitialCapacity = 8;

  explicit NX_Array(int32_t itemSize);
  ~NX_Array() override;

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetItemSize() const { return m_itemSize; }

  // Address of the item at an index below the count (a zeroed scratch item otherwise).
  void* GetAt(int32_t index);
  const void* GetAt(int32_t index) const;
  // Below the count: assigns the item; at the count: appends it. False for other indexes.
  bool SetAt(int32_t index, const void* source);
  // Inserts at an index up to the count, moving later items up.
  bool InsertAt(int32_t index, const void* source);
  // Copies count items byte for byte behind the last one, without the hooks.
  void AppendRaw(const void* items, int32_t count);
  bool RemoveAt(int32_t index);
  void RemoveAll();
  // Grows so that the index fits (capacity doubling until it exceeds the index).
  void Reserve(int32_t index);
  // RemoveAll, then frees the block. Derived destructors call it first.
  void FreeAll();

 protected:
  // Item hooks; the base copies plain bytes and destroys nothing.
  virtual void ConstructItem(void* item, const void* source);
  virtual void AssignItem(void* item, const void* source);
  virtual void DestroyItem(void* item);

 private:
  uint8_t* ItemAddress(int32_t index) const;
  void* Scratch() const;
  // A copy of the source's bytes when it lies inside this array's block, else the source.
  const void* StableSource(const void* source, std::unique_ptr<uint8_t[]>& copy) const;

  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_itemSize;
  mutable std::unique_ptr<uint8_t[]> m_scratch;
};

// Whether items of a type may be moved byte for byte inside an NX_Array.
template <class T>
struct NX_IsRelocatable : std::is_trivially_copyable<T> {};
template <>
struct NX_IsRelocatable<NX_String> : std::true_type {};

template <class T>
class NX_TypedArray : public NX_Array {
  static_assert(NX_IsRelocatable<T>::value, "NX_TypedArray items must be byte-relocatable");
  static_assert(std::is_default_constructible_v<T>, "NX_TypedArray items need a default");

 public:
  NX_TypedArray() : NX_Array(static_cast<int32_t>(sizeof(T))) {}
  ~NX_TypedArray() override { FreeAll(); }

  // The item at an index below the count; a scratch default item for a bad index.
  T& GetAt(int32_t index) { return *static_cast<T*>(NX_Array::GetAt(index)); }
  const T& GetAt(int32_t index) const { return *static_cast<const T*>(NX_Array::GetAt(index)); }
  // GetAt that first appends a default item when the index equals the count.
  T& ElementAt(int32_t index) {
    if (index == GetCount()) SetAt(index, T());
    return GetAt(index);
  }
  bool SetAt(int32_t index, const T& value) { return NX_Array::SetAt(index, &value); }
  bool InsertAt(int32_t index, const T& value) { return NX_Array::InsertAt(index, &value); }
  // Appends and answers the new item's index.
  int32_t Add(const T& value) {
    int32_t index = GetCount();
    SetAt(index, value);
    return index;
  }

 protected:
  void ConstructItem(void* item, const void* source) override {
    new (item) T(*static_cast<const T*>(source));
  }
  void AssignItem(void* item, const void* source) override {
    *static_cast<T*>(item) = *static_cast<const T*>(source);
  }
  void DestroyItem(void* item) override { static_cast<T*>(item)->~T(); }

 private:
  using NX_Array::AppendRaw;  // bypasses the hooks: not for typed items
};

// A growable array of pointers to T (void for NX_PtrArray).
template <class T>
class NX_PtrList : public NX_Object {
 public:
  static constexpr int32_t kInitialCapacity = 8;

  explicit NX_PtrList(bool ownsItems = false)
      : m_items(new T*[kInitialCapacity]()), m_capacity(kInitialCapacity), m_ownsItems(ownsItems) {}
  // Owning derived arrays call FreeAll in their own destructor, where DeleteItem still
  // reaches them.
  ~NX_PtrList() override = default;

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  bool OwnsItems() const { return m_ownsItems; }

  // The pointer slot at an index below the count (a scratch null slot otherwise).
  T*& GetAt(int32_t index) {
    if (!NX_VERIFY(index >= 0 && index < m_count)) return Scratch();
    return m_items[index];
  }
  T* GetAt(int32_t index) const {
    if (!NX_VERIFY(index >= 0 && index < m_count)) return nullptr;
    return m_items[index];
  }
  T* operator[](int32_t index) const { return GetAt(index); }
  // GetAt that first appends a null pointer when the index equals the count.
  T*& ElementAt(int32_t index) {
    if (index == m_count) SetAt(index, nullptr);
    return GetAt(index);
  }
  // Index of the first equal pointer, -1 when absent.
  int32_t Find(const T* item) const {
    for (int32_t i = 0; i < m_count; ++i) {
      if (m_items[i] == item) return i;
    }
    return -1;
  }
  // At the count: appends. Below it: an owning array deletes the old item, then stores.
  bool SetAt(int32_t index, T* item) {
    if (!NX_VERIFY(index >= 0 && index <= m_count)) return false;
    if (index == m_count) {
      Grow(index);
      m_items[m_count++] = item;
      return true;
    }
    if (m_ownsItems && m_items[index] != item) DeleteItem(m_items[index]);
    m_items[index] = item;
    return true;
  }
  int32_t Add(T* item) {
    int32_t index = m_count;
    SetAt(index, item);
    return index;
  }
  bool InsertAt(int32_t index, T* item) {
    if (!NX_VERIFY(index >= 0 && index <= m_count)) return false;
    if (index == m_count) return SetAt(index, item);
    Grow(m_count);
    for (int32_t i = m_count; i > index; --i) m_items[i] = m_items[i - 1];
    m_items[index] = item;
    ++m_count;
    return true;
  }
  // Takes the pointer out; with deleteItem set, passes it to DeleteItem. Answers the pointer
  // (null when it was deleted or the index was bad).
  T* RemoveAt(int32_t index, bool deleteItem) {
    if (!NX_VERIFY(index >= 0 && index < m_count)) return nullptr;
    T* item = m_items[index];
    for (int32_t i = index; i + 1 < m_count; ++i) m_items[i] = m_items[i + 1];
    m_items[--m_count] = nullptr;
    if (deleteItem) {
      DeleteItem(item);
      return nullptr;
    }
    return item;
  }
  // RemoveAt of the pointer's index; false when the pointer is not in the array.
  bool Remove(T* item, bool deleteItem) {
    int32_t index = Find(item);
    if (!NX_VERIFY(index >= 0)) return false;
    RemoveAt(index, deleteItem);
    return true;
  }
  // An owning array deletes every item, last first, lowering the count before each deletion.
  void RemoveAll() {
    if (m_ownsItems) {
      while (m_count > 0) {
        T* item = m_items[--m_count];
        m_items[m_count] = nullptr;
        DeleteItem(item);
      }
    }
    m_count = 0;
  }
  // RemoveAll, then frees the block.
  void FreeAll() {
    RemoveAll();
    m_items.reset();
    m_capacity = 0;
  }

  void Lock() { m_lock.Enter(); }
  void Unlock() { m_lock.Leave(); }
  NX_Lock& GetLock() { return m_lock; }

 protected:
  // Deletes an item the array drops; nothing in the base.
  virtual void DeleteItem(T* item) {}

 private:
  // Makes room for the index: at the capacity the array grows to twice the index.
  void Grow(int32_t index) {
    if (index < m_capacity) return;
    int32_t capacity = index < kInitialCapacity / 2 ? kInitialCapacity : 2 * index;
    std::unique_ptr<T*[]> items(new T*[static_cast<size_t>(capacity)]());
    for (int32_t i = 0; i < m_count; ++i) items[i] = m_items[i];
    m_items = std::move(items);
    m_capacity = capacity;
  }
  T*& Scratch() {
    m_scratch = nullptr;
    return m_scratch;
  }

  std::unique_ptr<T*[]> m_items;
  int32_t m_capacity;
  int32_t m_count = 0;
  bool m_ownsItems;
  T* m_scratch = nullptr;
  NX_Lock m_lock;
};

// The untyped pointer array of the library.
class NX_PtrArray : public NX_PtrList<void> {
 public:
  explicit NX_PtrArray(bool ownsItems = false) : NX_PtrList<void>(ownsItems) {}
};

// A pointer array that owns its items and deletes them with `delete`.
template <class T>
class NX_OwningPtrArray : public NX_PtrList<T> {
 public:
  NX_OwningPtrArray() : NX_PtrList<T>(true) {}
  ~NX_OwningPtrArray() override { NX_PtrList<T>::FreeAll(); }

 protected:
  void DeleteItem(T* item) override { delete item; }
};

// The owning array of library objects: members are deleted through their virtual destructor,
// whatever their reference count.
class NX_ObjArray : public NX_OwningPtrArray<NX_Object> {};
