/*
 * Checks kind tests by class name and the reference counting of NX_Object, using a small family of
 * animal classes. NX_DECLARE_CLASS ties each class to its base, which lets IsA climb from Dog to
 * NX_Object. The counting tests point g_destroyed at a local vector, let Animal's destructor add
 * to it, and clear the pointer before the vector goes away.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NX_Common_V1/NX_Object.h"

namespace {

// While null, animals are destroyed without a record, as in the kind tests.
std::vector<const char*>* g_destroyed = nullptr;

class Animal : public NX_Object {
  NX_DECLARE_CLASS(Animal, NX_Object)

 public:
  // Runs for derived classes too and adds the same text, so the tests count entries rather than
  // kinds.
  ~Animal() override {
    if (g_destroyed) g_destroyed->push_back("Animal");
  }
};

class Dog : public Animal {
  NX_DECLARE_CLASS(Dog, Animal)
};

class Cat : public Animal {
  NX_DECLARE_CLASS(Cat, Animal)
};

// No name of its own: answers with its base's.
class Puppy : public Dog {};

TEST(ObjectTest, KindTestsAskTheClassThenItsBases) {
  Dog dog;
  EXPECT_TRUE(dog.IsA("Dog"));
  EXPECT_TRUE(dog.IsA("Animal"));
  EXPECT_TRUE(dog.IsA("NX_Object"));
  EXPECT_TRUE(dog.IsA(NX_String(Animal::ClassName())));
  EXPECT_FALSE(dog.IsA("Cat"));
  EXPECT_FALSE(dog.IsA("dog"));  // names compare exactly
  EXPECT_FALSE(dog.IsA(nullptr));

  Puppy puppy;
  EXPECT_EQ(puppy.GetClassName(), "Dog");
  EXPECT_TRUE(puppy.IsA("Dog"));

  NX_Nothing nothing;
  EXPECT_EQ(nothing.GetClassName(), "NX_Nothing");
  EXPECT_TRUE(nothing.IsA("NX_Object"));
  const NX_Object& base = nothing;
  EXPECT_EQ(base.GetClassName(), "NX_Nothing");
}

TEST(ObjectTest, ReleaseOfTheLastReferenceDestroysTheObject) {
  std::vector<const char*> destroyed;
  g_destroyed = &destroyed;
  // A new object starts at count 0: two AddRef calls and one Release leave 1.
  auto* cat = new Cat;
  cat->AddRef();
  cat->AddRef();
  cat->Release();
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(cat->RefCount(), 1);
  cat->Release();
  EXPECT_EQ(destroyed.size(), 1u);
  g_destroyed = nullptr;
}

TEST(ObjectTest, CountedPointersShareAndReleaseOnce) {
  std::vector<const char*> destroyed;
  g_destroyed = &destroyed;
  {
    NX_Ptr<Animal> first(new Dog);
    EXPECT_EQ(first->RefCount(), 1);
    NX_Ptr<Animal> second(first);
    EXPECT_EQ(first->RefCount(), 2);
    second = first.Get();  // the pointer already held: no change
    EXPECT_EQ(first->RefCount(), 2);
    second = first;
    EXPECT_EQ(first->RefCount(), 2);
    NX_Ptr<Animal> other(new Cat);
    second = other;  // releases the dog once, holds the cat
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(other->RefCount(), 2);
    NX_Ptr<Animal> empty;
    EXPECT_FALSE(empty);
    empty = nullptr;
    EXPECT_TRUE(destroyed.empty());
  }
  // The cat was held by two pointers and the dog by one, yet each is destroyed once.
  EXPECT_EQ(destroyed.size(), 2u);
  g_destroyed = nullptr;
}

}  // namespace
