/*
 * Pins down the growth, positions and ownership of the array classes, and the recursion of their
 * lock. Typed, raw and string arrays hold items by value, while pointer arrays hold addresses and
 * delete the objects only in the owning kind. Bad positions are tested under a CheckCapture, which
 * counts the failed checks so that the test can go on. The Tracked objects log their ids when
 * destroyed, which makes the order of deletion visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "testing/CheckCapture.h"

namespace {

using tovalo::testing::CheckCapture;

std::vector<int> Items(const NX_TypedArray<int>& array) {
  std::vector<int> items;
  for (int32_t i = 0; i < array.GetCount(); ++i) items.push_back(array.GetAt(i));
  return items;
}

TEST(ArrayTest, GrowsByDoubling) {
  NX_TypedArray<int> array;
  EXPECT_EQ(array.GetCapacity(), 8);
  for (int i = 0; i < 8; ++i) array.Add(i);
  EXPECT_EQ(array.GetCapacity(), 8);
  array.Add(8);  // the 9th item
  EXPECT_EQ(array.GetCapacity(), 16);

  NX_TypedArray<int> reserved;
  // Capacity keeps doubling until the request fits: 8, 16, 32.
  reserved.Reserve(20);
  EXPECT_EQ(reserved.GetCapacity(), 32);
  EXPECT_EQ(reserved.GetCount(), 0);
}

TEST(ArrayTest, InsertAndRemoveMoveTheOtherItems) {
  NX_TypedArray<int> array;
  for (int i = 1; i <= 3; ++i) array.Add(i);
  array.InsertAt(0, 0);
  EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3}));
  // A position equal to the count is valid and appends.
  array.InsertAt(4, 4);
  array.RemoveAt(4);  // the last item: nothing moves
  array.RemoveAt(1);
  EXPECT_EQ(Items(array), (std::vector<int>{0, 2, 3}));
  array.SetAt(1, 9);
  EXPECT_EQ(Items(array), (std::vector<int>{0, 9, 3}));

  // Items are two bytes wide, so three of them take "ab", "cd" and "ef" from the text.
  NX_Array raw(2);
  const char bytes[] = "abcdef";
  raw.AppendRaw(bytes, 3);
  EXPECT_EQ(raw.GetCount(), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(raw.GetAt(2)), 2), "ef");
  raw.FreeAll();
  EXPECT_EQ(raw.GetCapacity(), 0);
  raw.AppendRaw(bytes, 1);  // usable again after FreeAll
  EXPECT_EQ(raw.GetCount(), 1);
}

TEST(ArrayTest, StringItemsAreCopiedAndDestroyed) {
  NX_StringArray strings;
  NX_String text("kept");
  strings.Add(text);
  EXPECT_EQ(strings.GetAt(0).c_str(), text.c_str());  // shares, no copy of the text
  // The argument refers into the array's own storage, which moves when the 9th and 17th items are
  // added. The item must be taken over before the old storage goes.
  for (int i = 0; i < 20; ++i) strings.Add(strings.GetAt(0));  // an item of its own, growing
  EXPECT_EQ(strings.GetCount(), 21);
  EXPECT_EQ(strings.GetAt(20), "kept");
  // Here too the source is an own item, and it shifts while room is made for the new one.
  strings.InsertAt(0, strings.GetAt(5));
  EXPECT_EQ(strings.GetAt(0), "kept");

  // Asking for the element just past the end appends an empty one, taking the count from 22 to 23.
  NX_String& appended = strings.ElementAt(strings.GetCount());
  EXPECT_TRUE(appended.IsEmpty());
  EXPECT_EQ(strings.GetCount(), 23);
  strings.RemoveAll();
  EXPECT_EQ(strings.GetCount(), 0);
  EXPECT_EQ(text, "kept");
}

TEST(ArrayTest, BadPositionsFailACheckAndTouchNothing) {
  CheckCapture checks;
  NX_TypedArray<int> array;
  array.Add(7);
  EXPECT_EQ(array.GetAt(1), 0);  // a scratch item
  array.GetAt(-1) = 99;          // writes the scratch item, not the array
  EXPECT_EQ(Items(array), (std::vector<int>{7}));
  EXPECT_FALSE(array.SetAt(3, 1));
  EXPECT_FALSE(array.InsertAt(2, 1));
  EXPECT_FALSE(array.RemoveAt(1));
  // Still reads 0, although 99 was written to a scratch item above.
  EXPECT_EQ(array.ElementAt(5), 0);
  EXPECT_EQ(array.GetCount(), 1);

  NX_PtrArray pointers;
  EXPECT_EQ(pointers.GetAt(0), nullptr);
  EXPECT_EQ(pointers.RemoveAt(0, false), nullptr);
  int value = 0;
  EXPECT_FALSE(pointers.Remove(&value, false));
  // Six failed checks come from the typed array and three from the pointer array; removing a
  // pointer that is not there counts as one.
  EXPECT_EQ(checks.Count(), 9);
}

// Appends its id to the log when deleted; the log must outlive the object.
class Tracked : public NX_Object {
 public:
  Tracked(int id, std::vector<int>* log) : m_id(id), m_log(log) {}
  ~Tracked() override { m_log->push_back(m_id); }

 private:
  int m_id;
  std::vector<int>* m_log;
};

TEST(PtrArrayTest, OwningArraysDeleteWhatTheyDrop) {
  std::vector<int> deleted;
  {
    NX_ObjArray owned;
    for (int i = 0; i < 4; ++i) owned.Add(new Tracked(i, &deleted));
    owned.SetAt(1, new Tracked(10, &deleted));  // the replaced item goes first
    EXPECT_EQ(deleted, (std::vector<int>{1}));
    owned.SetAt(1, owned.GetAt(1));  // storing the same pointer deletes nothing
    EXPECT_EQ(deleted.size(), 1u);
    // Removing with false hands the object to the caller, who must delete it. Its id 0 is logged
    // by that delete, before the 10 that the array deletes itself.
    NX_Object* kept = owned.RemoveAt(0, false);
    delete kept;
    owned.RemoveAt(0, true);
    EXPECT_EQ(deleted, (std::vector<int>{1, 0, 10}));
    owned.Add(new Tracked(20, &deleted));
    owned.Add(new Tracked(30, &deleted));
    owned.RemoveAll();  // last first
    // The array held 2, 3, 20, 30 at this point, and they go from the back.
    EXPECT_EQ(deleted, (std::vector<int>{1, 0, 10, 30, 20, 3, 2}));
    owned.Add(new Tracked(40, &deleted));
  }
  EXPECT_EQ(deleted.back(), 40);  // the destructor frees what is left

  std::vector<int> none;
  Tracked a(1, &none);
  // A plain pointer array does not own its items; deleting this one would be an error, as it lives
  // on the stack.
  NX_PtrArray plain;
  plain.Add(&a);
  plain.RemoveAll();
  EXPECT_TRUE(none.empty());
}

TEST(PtrArrayTest, FindInsertAndElementAt) {
  NX_PtrArray array;
  int a = 0, b = 0, c = 0;
  array.Add(&a);
  array.Add(&c);
  array.InsertAt(1, &b);
  EXPECT_EQ(array.Find(&b), 1);
  EXPECT_EQ(array.Find(&c), 2);
  EXPECT_EQ(array.Find(nullptr), -1);
  // The position equals the count, so a null slot is appended and returned by reference.
  void*& slot = array.ElementAt(3);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(array.GetCount(), 4);
  EXPECT_TRUE(array.Remove(&a, false));
  EXPECT_EQ(array.GetAt(0), &b);

  NX_PtrArray growing;
  for (int i = 0; i < 9; ++i) growing.Add(&a);
  EXPECT_EQ(growing.GetCapacity(), 16);
  growing.FreeAll();
  growing.Add(&a);
  EXPECT_EQ(growing.GetCount(), 1);
}

// The second lock on the same thread must return at once; a lock that is not recursive would hang
// the test here.
TEST(LockTest, IsRecursiveForItsThread) {
  NX_PtrArray shared;
  shared.Lock();
  shared.Lock();
  shared.Unlock();
  shared.Unlock();
  NX_Lock lock;
  {
    NX_AutoLock outer(lock);
    NX_AutoLock inner(lock);
  }
}

}  // namespace
