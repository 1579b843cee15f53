// Slot bodies in memory: sizes, byte layout, sorted pairs, and the refusal of bodies that do
// not fit their lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbSlot.h"

namespace {

// The buffer is sized from SerializedSize, and the writer must then end exactly at its last byte,
// so a size that disagrees with what Serialize writes fails either way. The checks are EXPECT
// because ASSERT can't be used in a function that returns a value.
std::vector<uint8_t> Serialized(const NX_DbSlot& slot) {
  std::vector<uint8_t> bytes(slot.SerializedSize());
  NX_ByteWriter out(bytes.data(), bytes.size());
  slot.Serialize(out);
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(out.Position(), bytes.data() + bytes.size());
  return bytes;
}

// Lays words out low byte first whatever the machine's own order, so 240 becomes F0 00 00 00. The
// expected bodies below are built with it.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

// The 235 bytes are 16 of frame (magic, allocated, used, slot id), 203 of version texts and four
// closing words of 16 bytes together.
TEST(DbSlotTest, HeaderSerialisesTo235BytesWithPaddedVersions) {
  NX_DbHeaderSlot header(0);
  header.SetAllocated(240);
  header.SetUsed(239);
  header.SetSlotId(1);
  header.SetNextSlotId(2);
  header.SetEndOfFile(240);
  std::vector<uint8_t> bytes = Serialized(header);
  ASSERT_EQ(bytes.size(), 235u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
            Words({0xE4E4E4E4, 240, 239, 1}));
  // The texts fill bytes 16 to 218: two versions of 10 bytes with their NULs, 182 spaces and a
  // last NUL make 203.
  const std::string texts(bytes.begin() + 16, bytes.begin() + 16 + 203);
  // The length 20 is given because the text holds NULs, at which the constructor would otherwise
  // stop. The literal is split because \0 followed directly by 5 would be read as one octal
  // escape.
  EXPECT_EQ(texts, std::string("5.0.000.0\0"
                               "5.0.000.0\0",
                               20) +
                       std::string(182, ' ') + '\0');
  // Next slot id and end of file come first. The two words after them were not set above and are
  // written as 0xFFFFFFFE; a header read back from them has a master collection without space.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 219, bytes.end()),
            Words({2, 240, 0xFFFFFFFE, 0xFFFFFFFE}));

  NX_DbHeaderSlot read(0);
  NX_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Deserialize(in));
  EXPECT_EQ(read.NextSlotId(), 2);
  EXPECT_EQ(read.EndOfFile(), 240u);
  EXPECT_FALSE(read.MasterColl()->HasSpace());
  EXPECT_FALSE(read.IsLegacy());
}

TEST(DbSlotTest, ListsKeepTheirPairsSorted) {
  NX_DbSlotOffsetColl coll(NX_DB_NO_OFFSET);
  // Added out of order on purpose: the list itself puts each pair in its place by key.
  for (uint32_t id : {7u, 3u, 9u, 5u}) coll.Add({id, id * 100});
  std::vector<uint32_t> ids;
  for (const NX_DbSlotPair& pair : coll.Pairs()) ids.push_back(pair.key);
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 5, 7, 9}));
  ASSERT_TRUE(coll.Find(7));
  EXPECT_EQ(coll.Find(7)->offset, 700u);
  EXPECT_FALSE(coll.Find(6));
  EXPECT_EQ(coll.IndexOf(9), 3);
  EXPECT_FALSE(coll.Remove(4));
  EXPECT_TRUE(coll.Remove(3));
  // Removing id 3 moves the later pairs down by one, so a position is good only until the next
  // change of the list.
  EXPECT_EQ(coll.IndexOf(9), 2);

  // In a free list the key is the length of a space, so two pairs may share a key and differ only
  // in their offsets.
  NX_DbSlotFreelist free(NX_DB_NO_OFFSET);
  free.Add({60, 1000});
  free.Add({40, 2000});
  free.Add({60, 3000});  // before the other space of the same length
  EXPECT_EQ(free.PairAt(0), (NX_DbSlotPair{40, 2000}));
  EXPECT_EQ(free.PairAt(1), (NX_DbSlotPair{60, 3000}));
  EXPECT_EQ(free.FindFit(60)->offset, 3000u);
  // A space of 60 is free, yet a request for 50 gets nothing: being longer does not by itself make
  // a space fit.
  EXPECT_FALSE(free.FindFit(50));
  EXPECT_TRUE(free.HasOffset(1000));
  // Removal names the whole pair, because the length 60 alone would not tell the spaces at 3000
  // and 1000 apart.
  EXPECT_TRUE(free.Remove({60, 3000}));
  EXPECT_EQ(free.FindFit(60)->offset, 1000u);
}

// Collections whose ids run with and without gaps, and with ids compared as signed numbers,
// answer every id's place as the search over the pairs does.
TEST(DbSlotTest, OffsetCollectionsFindEveryIdWhereverTheIdsLie) {
  // Each row must be listed in signed order, since an id's place in the row is the index expected
  // of it. That is why 0x80000000 and 0xFFFFFFFF (-1) stand before 0.
  const std::vector<std::vector<uint32_t>> collections = {
      {5, 6},
      {3, 4, 5, 6, 7, 8, 9, 10},
      {3, 4, 5, 9, 10, 11, 12, 40},
      {1, 2, 1000, 1001, 1002, 1003},
      {0x80000000u, 0xFFFFFFFFu, 0, 1, 2, 0x7FFFFFFFu},
      {7},
  };
  for (const std::vector<uint32_t>& ids : collections) {
    NX_DbSlotOffsetColl coll(NX_DB_NO_OFFSET);
    for (uint32_t id : ids) coll.Add({id, id + 1});
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(coll.IndexOf(static_cast<int32_t>(ids[i])), static_cast<int32_t>(i)) << ids[i];
    }
    // These lie in gaps and just beside ids that exist, such as 8 between 5 and 9 or 999 before
    // 1000. A few belong to one of the rows, as 8 does to the second, and are skipped there.
    for (uint32_t absent : {0u, 8u, 13u, 999u, 0x7FFFFFFEu, 0x80000001u}) {
      if (std::find(ids.begin(), ids.end(), absent) != ids.end()) continue;
      EXPECT_EQ(coll.IndexOf(static_cast<int32_t>(absent)), -1) << absent;
    }
  }
}

// The pairs of a list against a plain vector through random insertions, removals and new
// offsets: keys that rise across many high halves (slot ids of a large table, with gaps), keys
// in no order (as a damaged file may hold them), and keys near the sign bit; the list writes
// them, whole and in pieces, as 8-byte pairs.
TEST(DbSlotTest, PairsFollowAPlainVector) {
  enum class Keys { kRising, kAnyOrder, kAroundTheSign };
  for (const Keys kind : {Keys::kRising, Keys::kAnyOrder, Keys::kAroundTheSign}) {
    // A fixed seed for each kind makes a failing step come back at the same place in the next run.
    std::mt19937 random(static_cast<uint32_t>(kind) + 4);
    NX_DbSlotPairs pairs;
    std::vector<NX_DbSlotPair> model;
    uint32_t nextId = 1;
    for (int32_t step = 0; step < 30000; ++step) {
      const auto count = static_cast<int32_t>(model.size());
      const uint32_t roll = random() % 100;
      // Of a hundred steps about 60 insert, 30 erase and 10 change an offset, so the list grows to
      // some 9,000 pairs while still being cut in the middle.
      if (count == 0 || roll < 60) {
        NX_DbSlotPair pair{0, static_cast<uint32_t>(random())};
        int32_t at = 0;
        if (kind == Keys::kRising) {
          // One id in eight jumps by up to 40,000, which carries the ids across many multiples of
          // 65,536, where the high half changes.
          nextId += 1 + (random() % 8 == 0 ? random() % 40000 : 0);
          // One key in ten is drawn from below the highest id, so it lands inside the list and may
          // repeat a key already there.
          pair.key = random() % 10 == 0 ? random() % nextId : nextId;
          // Insert puts the pair where it is told, so the place must come from Search for the keys
          // to stay in order.
          at = pairs.Search(pair.key).position;
        } else if (kind == Keys::kAnyOrder) {
          pair.key = random();
          // Any place up to and including the end will do here. The list is then unsorted, which
          // is why the searches further down leave this kind out.
          at = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
        } else {
          // The keys run from 0x7FFF0000 to 0x8000FFFF. Those from 0x80000000 on are negative as
          // signed numbers and so belong before the others.
          pair.key = 0x7FFF0000u + random() % 0x20000u;
          at = pairs.Search(pair.key).position;
        }
        pairs.Insert(at, pair);
        model.insert(model.begin() + at, pair);
      } else if (roll < 90) {
        const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        pairs.Erase(at);
        model.erase(model.begin() + at);
      } else {
        const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        const auto offset = static_cast<uint32_t>(random());
        pairs.SetOffset(at, offset);
        model[static_cast<size_t>(at)].offset = offset;
      }
      ASSERT_EQ(pairs.Count(), static_cast<int32_t>(model.size()));
      if (!model.empty()) {
        // One random pair is compared at every step, which is cheap; the whole list is compared
        // once in 3,000 steps.
        const auto at = static_cast<int32_t>(random() % model.size());
        ASSERT_EQ(pairs.At(at), model[static_cast<size_t>(at)]) << "step " << step;
      }
      if (step % 3000 != 0) continue;
      ASSERT_EQ(pairs.ToVector(), model) << "step " << step;
      if (kind == Keys::kAnyOrder) continue;
      for (int32_t probe = 0; probe < 200; ++probe) {
        // Adds -1, 0 or 1 to a key that exists, so the probes hit keys as well as the places right
        // beside them.
        const uint32_t key = model[random() % model.size()].key + random() % 3 - 1;
        // The search over the plain vector sets the standard, also for repeated keys, where both
        // must answer the same one of the equal pairs.
        const NX_DbSearchResult expected =
            BinarySearch(key, model.data(), static_cast<int32_t>(model.size()));
        const NX_DbSearchResult found = pairs.Search(key);
        ASSERT_EQ(found.found, expected.found) << key;
        ASSERT_EQ(found.position, expected.position) << key;
      }
    }
    if (kind == Keys::kAnyOrder) continue;
    // A list of the pairs with distinct ids, added in any order, writes them in the order of
    // their ids, whole and in pieces, and reads them back.
    auto signedLess = [](const NX_DbSlotPair& a, const NX_DbSlotPair& b) {
      return static_cast<int32_t>(a.key) < static_cast<int32_t>(b.key);
    };
    // Sorting has to come first, because unique drops a repeated id only when it stands next to
    // its equal.
    std::stable_sort(model.begin(), model.end(), signedLess);
    model.erase(std::unique(model.begin(), model.end(),
                            [](const NX_DbSlotPair& a, const NX_DbSlotPair& b) {
                              return a.key == b.key;
                            }),
                model.end());
    std::vector<NX_DbSlotPair> shuffled = model;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    NX_DbSlotOffsetColl coll(NX_DB_NO_OFFSET);
    for (const NX_DbSlotPair& pair : shuffled) coll.Add(pair);
    {
      // The 4 bytes are added in both lengths, as in the header test, where 235 bytes of body go
      // with a used length of 239.
      coll.SetAllocated(coll.SerializedSize() + 4);
      coll.SetUsed(coll.SerializedSize() + 4);
      const std::vector<uint8_t> bytes = Serialized(coll);
      // The head is copied from the output itself, so the comparison below proves the pairs and
      // the closing slack word, not the head.
      std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + NX_DbSlot::kPieceHead);
      for (const NX_DbSlotPair& pair : model) {
        const std::vector<uint8_t> words = Words({pair.key, pair.offset});
        expected.insert(expected.end(), words.begin(), words.end());
      }
      const std::vector<uint8_t> slack = Words({0});
      expected.insert(expected.end(), slack.begin(), slack.end());
      ASSERT_EQ(bytes, expected);
      // The filler 0xAA makes a byte that no piece has written show up as a difference.
      std::vector<uint8_t> pieces(bytes.size(), 0xAA);
      for (uint32_t from = 0; from < bytes.size();) {
        // Pieces are 4 to 2,800 bytes long, cut to what remains, and in steps of 4. As a pair
        // takes 8 bytes, a piece may begin or end between an id and its offset.
        const auto piece = std::min(static_cast<uint32_t>(bytes.size()) - from,
                                    4 * (1 + static_cast<uint32_t>(random() % 700)));
        coll.SerializePart(from, pieces.data() + from, piece);
        from += piece;
      }
      ASSERT_EQ(pieces, bytes);
      NX_DbSlotOffsetColl read(NX_DB_NO_OFFSET);
      NX_ByteReader in(bytes.data(), bytes.size());
      ASSERT_TRUE(read.Deserialize(in));
      ASSERT_EQ(read.Pairs(), model);
    }
  }
}

// A table's slot ids take 6 bytes a pair, in few runs, whether read from the file or added one
// by one.
TEST(DbSlotTest, PairsOfRisingIdsTakeSixBytesEach) {
  constexpr uint32_t kCount = 300000;
  // The head of a list body by hand: magic, allocated, used, slot id and the count of pairs. Both
  // lengths are left at 0, and the read must succeed all the same.
  std::vector<uint8_t> bytes = Words({NX_DB_SLOT_START_MAGIC, 0, 0, 4, kCount});
  NX_DbSlotOffsetColl added(NX_DB_NO_OFFSET);
  for (uint32_t i = 0; i < kCount; ++i) {
    // At i = 999 the id is 1001 and at i = 1000 it is 1003, so 1002 is missing. The last id is 2 +
    // 299,999 + 299 = 300,300.
    const uint32_t id = 2 + i + i / 1000;  // a gap every thousand ids
    const std::vector<uint8_t> pair = Words({id, 240 + 64 * i});
    bytes.insert(bytes.end(), pair.begin(), pair.end());
    added.Add({id, 240 + 64 * i});
  }
  const std::vector<uint8_t> slack = Words({0});
  bytes.insert(bytes.end(), slack.begin(), slack.end());
  NX_DbSlotOffsetColl read(NX_DB_NO_OFFSET);
  NX_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Deserialize(in));
  ASSERT_EQ(read.Pairs(), added.Pairs());
  // The pair at index 123,456 has 123 gaps before it, hence this id; an index worked out as if the
  // ids had no gaps would miss it.
  EXPECT_EQ(read.IndexOf(2 + 123456 + 123), 123456);
  NX_DbSlotPairs pairs;
  pairs.Reserve(kCount);
  for (int32_t i = 0; i < read.Count(); ++i) pairs.Append(read.PairAt(i));
  // The ids reach 300,300: five high halves, a run each.
  EXPECT_LE(pairs.Bytes(), 6 * int64_t{kCount} + 8 * 8);
}

// Whatever runs of changes, insertions and removals a run of items takes, the items outside the
// range it answers are the written ones (and with the count changed, the range reaches the end
// of the longer run); an item taken out and put back elsewhere answers only the items between.
TEST(DbSlotTest, AChangedRunAnswersEveryItemThatDiffersFromTheWrittenOnes) {
  std::mt19937 random(18);
  for (int round = 0; round < 2000; ++round) {
    std::vector<int> written(random() % 40);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<int>(i);
    std::vector<int> now = written;
    NX_DbChangedRun run;
    run.Reset(static_cast<int32_t>(written.size()));
    // Written items are 0 to 39, while new ones start at 1000 and shifted ones gain 5000. No
    // changed item can therefore look like a written one and hide a range that is too short.
    int next = 1000;
    for (int step = static_cast<int>(random() % 5); step > 0; --step) {
      const auto count = static_cast<int32_t>(now.size());
      const int kind = static_cast<int>(random() % 4);
      if (kind == 0 || count == 0) {
        const auto at = static_cast<int32_t>(random() % (count + 1));
        now.insert(now.begin() + at, next++);
        // The second argument is the change in the count: 1 for an insertion, -1 for a removal, 0
        // for an item replaced in place.
        run.Touch(at, 1);
      } else if (kind == 1) {
        const auto at = static_cast<int32_t>(random() % count);
        now.erase(now.begin() + at);
        run.Touch(at, -1);
      } else if (kind == 2) {
        const auto at = static_cast<int32_t>(random() % count);
        now[static_cast<size_t>(at)] = next++;
        run.Touch(at, 0);
      } else {
        const auto at = static_cast<int32_t>(random() % count);
        for (auto i = static_cast<size_t>(at); i < now.size(); ++i) now[i] += 5000;
        // Everything from this place to the end has changed, while the count stays as it is.
        run.TouchFrom(at, count);
      }
    }
    int32_t from = 0;
    int32_t to = 0;
    const bool any = run.Range(static_cast<int32_t>(now.size()), &from, &to);
    // The file as the range's write leaves it: the written items, zero beyond the count.
    std::vector<int> file = written;
    // The file keeps the longer of the two lengths, with -1 standing for an item that is not
    // there, so a run that became shorter must also have its old tail covered.
    file.resize(std::max(written.size(), now.size()), -1);
    if (any) {
      // Only the range is copied, so a changed item outside it keeps its old value and fails the
      // comparison. A range wider than needed would pass here; the case after the loop pins the
      // exact ends.
      for (int32_t i = from; i < to; ++i) {
        file[static_cast<size_t>(i)] =
            static_cast<size_t>(i) < now.size() ? now[static_cast<size_t>(i)] : -1;
      }
    }
    std::vector<int> expected = now;
    expected.resize(file.size(), -1);
    ASSERT_EQ(file, expected) << "round " << round;
  }
  // Removing item 70 and inserting at 20 moves items 20 to 69 up by one, to 21 to 70. From 71 on
  // each is back in its written place, so the range is 20 up to but not including 71.
  NX_DbChangedRun moved;
  moved.Reset(100);
  moved.Touch(70, -1);
  moved.Touch(20, 1);
  int32_t from = 0;
  int32_t to = 0;
  ASSERT_TRUE(moved.Range(100, &from, &to));
  EXPECT_EQ(from, 20);
  EXPECT_EQ(to, 71);
}

TEST(DbSlotTest, BinarySearchAnswersTheInsertionPoint) {
  // The key 4 stands twice, and the first of the two, position 1, is the answer expected. A
  // missing key answers where it would go: 3 gives 1, and 9 gives 4, the count itself.
  const NX_DbSlotPair pairs[] = {{2, 0}, {4, 0}, {4, 0}, {8, 0}};
  struct Case {
    uint32_t key;
    bool found;
    int32_t position;
  } cases[] = {{1, false, 0}, {2, true, 0}, {3, false, 1},
               {4, true, 1},  {8, true, 3}, {9, false, 4}};
  for (const Case& c : cases) {
    NX_DbSearchResult result = BinarySearch(c.key, pairs, 4);
    EXPECT_EQ(result.found, c.found) << c.key;
    EXPECT_EQ(result.position, c.position) << c.key;
  }
  // An empty list may come as a null pointer, as long as its count is 0.
  EXPECT_FALSE(BinarySearch(1, nullptr, 0).found);
  // Keys compare as signed numbers, without overflowing.
  const NX_DbSlotPair wide[] = {{0x80000000u, 0}, {0, 0}, {0x7FFFFFFFu, 0}};
  // Subtracting the outermost keys would give 4,294,967,295, more than a signed 32-bit number
  // holds, so the order can't be taken from a 32-bit difference.
  EXPECT_EQ(BinarySearch(0x7FFFFFFFu, wide, 3).position, 2);
  EXPECT_EQ(BinarySearch(0x80000000u, wide, 3).position, 0);
}

TEST(DbSlotTest, ListAndRecordBodiesRoundTrip) {
  NX_DbSlotOffsetColl coll(NX_DB_NO_OFFSET);
  coll.Add({5, 240});
  coll.SetSlack(44);
  // The 32 bytes are 16 of frame, 4 of count, 8 for the pair and 4 for the slack word. The 44
  // bytes of reserved room are announced by that word but not counted.
  EXPECT_EQ(coll.SerializedSize(), 32u);
  std::vector<uint8_t> bytes = Serialized(coll);
  // The room must really follow the body, because a list whose slack reaches beyond the bytes is
  // refused, as the next test shows.
  bytes.resize(bytes.size() + 44, 0);  // the reserved room
  NX_DbSlotOffsetColl read(480);
  NX_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Deserialize(in));
  EXPECT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Slack(), 44u);

  NX_DbRecordSlot record(NX_DB_NO_OFFSET);
  const uint8_t data[] = {1, 2, 3};
  record.SetData(data, 3);
  // The frame of 16 bytes, a length of 4 and the 3 data bytes.
  EXPECT_EQ(record.SerializedSize(), 23u);
  bytes = Serialized(record);
  NX_DbRecordSlot back(0);
  NX_ByteReader recordIn(bytes.data(), bytes.size());
  ASSERT_TRUE(back.Deserialize(recordIn));
  EXPECT_EQ(back.DataLength(), 3);
  EXPECT_EQ(std::vector<uint8_t>(back.Data(), back.Data() + 3),
            std::vector<uint8_t>(data, data + 3));
}

TEST(DbSlotTest, BodiesThatDoNotFitTheirLengthsAreRefused) {
  const std::vector<uint8_t> frame = Words({0xE4E4E4E4, 80, 80, 3});
  // Puts the same frame before every body, so that what a case tests lies in the body alone.
  auto with = [&frame](std::vector<uint8_t> body) {
    std::vector<uint8_t> bytes = frame;
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Points at one of the slots declared below and does not own it; several cases share a slot.
    NX_DbSlot* slot;
  };
  NX_DbSlotOffsetColl coll(0);
  NX_DbRecordSlot record(0);
  NX_DbTableSlot table(0);
  NX_DbHeaderSlot header(0);
  // 0x20000000 pairs of 8 bytes make exactly 2 to the power 32, which wraps to 0 in 32-bit
  // arithmetic. A length check multiplying that way would let this count through.
  std::vector<uint8_t> huge = Words({0x20000000, 1, 2, 0});
  std::vector<uint8_t> shortSlack = Words({1, 5, 240, 8});  // slack says 8, 4 bytes remain
  shortSlack.resize(shortSlack.size() + 4);
  std::vector<uint8_t> nameWithoutNul = {'A', 'b'};
  std::vector<uint8_t> headerTexts(230, 'x');  // versions longer than the header can hold
  // With their NULs the first two texts take 101 and 105 bytes, 206 together, while the header has
  // 203 for them.
  headerTexts[100] = 0;
  headerTexts[205] = 0;
  headerTexts[206] = 0;
  const Case cases[] = {
      {"list count beyond the bytes", with(huge), &coll},
      {"list slack beyond the bytes", with(shortSlack), &coll},
      {"record length beyond the bytes", with(Words({10, 1})), &record},
      {"record length short of the bytes", with(Words({1, 0})), &record},
      {"table name without its NUL", with(nameWithoutNul), &table},
      {"table without its version", with({'T', 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), &table},
      {"table collection inside the header", with({'T', 0, 1, 0, 0, 0, 16, 0, 0, 0, '5', 0}),
       &table},
      {"header versions too long", with(headerTexts), &header},
  };
  for (const Case& c : cases) {
    // The reader is given the exact size of the case's bytes, which is the limit that the counts
    // and lengths inside them are held against.
    NX_ByteReader in(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(c.slot->Deserialize(in)) << c.what;
  }
  // A legacy table slot carries no version; its trailing bytes are not read.
  table.SetReadWithoutVersion(true);
  // The same bytes were refused above as a table without its version; the switch just set is what
  // makes them acceptable.
  std::vector<uint8_t> legacy = with({'T', 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
  NX_ByteReader in(legacy.data(), legacy.size());
  EXPECT_TRUE(table.Deserialize(in));
  // The bytes hold no version, so this one comes from the slot itself.
  EXPECT_EQ(table.Version(), NX_String("5.0.000.0"));
}

}  // namespace
