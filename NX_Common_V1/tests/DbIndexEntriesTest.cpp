// The chunked entries of an index row against a plain vector: random insertions, removals,
// changes and shifts over enough entries to split chunks and empty them again, with the flat
// row they write compared word for word (whole and in pieces), and the row as it was last
// written told from the steps since, in both byte orders, with
// entries of every width a chunk packs: any 32-bit value, growing slot ids, a few values; and
// rows read from their slots' bytes straight into entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbIndexEntries.h"
#include "NX_Common_V1/NX_DbSlot.h"

namespace {

// The bytes of a flat row: id, capacity, count, the entries, zero words up to the capacity.
std::vector<uint8_t> FlatRow(uint32_t id, uint32_t capacity, const std::vector<uint32_t>& entries,
                             bool hostOrder) {
  std::vector<uint8_t> bytes(12 + 4 * size_t{capacity}, 0);
  NX_DbPutRowWord(bytes.data(), 0, id, hostOrder);
  NX_DbPutRowWord(bytes.data(), 1, capacity, hostOrder);
  NX_DbPutRowWord(bytes.data(), 2, static_cast<uint32_t>(entries.size()), hostOrder);
  for (size_t i = 0; i < entries.size(); ++i) {
    NX_DbPutRowWord(bytes.data(), static_cast<int32_t>(3 + i), entries[i], hostOrder);
  }
  return bytes;
}

std::vector<uint8_t> Written(const NX_DbIndexEntries& entries) {
  std::vector<uint8_t> bytes(static_cast<size_t>(entries.Length()), 0xAA);
  entries.WriteTo(bytes.data());
  return bytes;
}

// The same bytes written in pieces of random lengths (whole words), as a large slot is.
std::vector<uint8_t> WrittenInPieces(const NX_DbIndexEntries& entries, std::mt19937& random) {
  const auto length = static_cast<uint32_t>(entries.Length());
  std::vector<uint8_t> bytes(length, 0xAA);
  for (uint32_t from = 0; from < length;) {
    const uint32_t piece = std::min(length - from, 4 * (1 + static_cast<uint32_t>(random() % 900)));
    entries.WritePart(from, bytes.data() + from, piece);
    from += piece;
  }
  return bytes;
}

// The entries a test puts in.
enum class Values { kAny, kSlotIds, kFew };

uint32_t NewValue(Values kind, std::mt19937& random, int32_t step) {
  switch (kind) {
    case Values::kAny:
      return random();
    case Values::kSlotIds:
      // Mostly the newest slot id, at times an old one.
      return random() % 8 == 0 ? random() % 5000 : 5000 + static_cast<uint32_t>(step);
    case Values::kFew:
      return random() % 3;
  }
  return 0;
}

class DbIndexEntriesTest : public ::testing::TestWithParam<std::tuple<bool, Values>> {};

TEST_P(DbIndexEntriesTest, FollowAFlatRowThroughRandomChanges) {
  const auto [hostOrder, kind] = GetParam();
  std::mt19937 random(5);
  std::vector<uint32_t> model(3000);
  for (uint32_t& value : model) value = kind == Values::kFew ? random() % 3 : random() % 5000;
  uint32_t capacity = 3200;
  const std::vector<uint8_t> start = FlatRow(77, capacity, model, hostOrder);
  NX_Ptr<NX_DbIndexEntries> entries(
      new NX_DbIndexEntries({start.data(), static_cast<int32_t>(start.size()), hostOrder}));
  ASSERT_EQ(Written(*entries), start);
  // The row as the file last got it, and the steps since: the entries tell it from their own
  // steps, whole and in pieces, while they keep them (a change takes one or two).
  entries->MarkWritten();
  std::vector<uint8_t> written = start;
  uint32_t writtenCapacity = capacity;
  int32_t stepsSince = 0;
  int32_t runLength = 1;
  const auto expectWrittenTold = [&](int32_t step) {
    // Told with nothing at hand, and with a stretch of the row's bytes as they stand now (at
    // any byte, as a write's piece lays them out), which the entries copy what only moved from.
    const std::vector<uint8_t> current = Written(*entries);
    const auto currentLength = static_cast<uint32_t>(current.size());
    const uint32_t nowFrom = static_cast<uint32_t>(random() % (currentLength + 1));
    const uint32_t nowLength =
        std::min(currentLength - nowFrom, static_cast<uint32_t>(random() % 9000));
    for (const NX_DbSlotBytes now :
         {NX_DbSlotBytes{}, NX_DbSlotBytes{current.data() + nowFrom, nowFrom, nowLength}}) {
      std::vector<uint8_t> told(written.size(), 0xAA);
      const auto length = static_cast<uint32_t>(told.size());
      bool whole = true;
      for (uint32_t from = 0; from < length && whole;) {
        const uint32_t piece =
            std::min(length - from, 4 * (1 + static_cast<uint32_t>(random() % 1200)));
        whole = entries->WriteWrittenPart(from, told.data() + from, piece, now);
        from += piece;
      }
      if (stepsSince <= 2 && capacity == writtenCapacity) {
        ASSERT_TRUE(whole) << "step " << step;
      }
      if (whole) {
        ASSERT_EQ(told, written) << "step " << step << ", " << stepsSince << " steps since"
                                 << (now.bytes ? ", bytes now at hand" : "");
      }
    }
  };

  for (int32_t step = 0; step < 20000; ++step) {
    const auto count = static_cast<int32_t>(model.size());
    const uint32_t roll = random() % 100;
    // Phases that grow the row past several chunks and shrink it to almost nothing.
    const bool growing = (step / 4000) % 2 == 0;
    if (count == 0 || roll < (growing ? 60u : 25u)) {
      // A quarter of the insertions go past the last entry, as ascending keys do.
      const auto at = random() % 4 == 0
                          ? count
                          : static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
      const uint32_t value = NewValue(kind, random, step);
      entries->Insert(at, value);
      model.insert(model.begin() + at, value);
      if (model.size() > capacity) {
        capacity *= 2;
        entries->SetCapacity(capacity);
      }
    } else if (roll < 90) {
      const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
      entries->Erase(at);
      model.erase(model.begin() + at);
    } else if (roll < 95) {
      const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
      const uint32_t delta = random() % 2 ? 1u : static_cast<uint32_t>(-1);
      entries->AddFrom(at, delta);
      for (size_t i = static_cast<size_t>(at); i < model.size(); ++i) model[i] += delta;
    } else {
      const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
      const uint32_t value = NewValue(kind, random, step);
      entries->Set(at, value);
      model[static_cast<size_t>(at)] = value;
    }
    // Runs of 1 to 40 steps between writes; the row is told as written at the end of each.
    if (++stepsSince == runLength) {
      expectWrittenTold(step);
      entries->MarkWritten();
      written = Written(*entries);
      writtenCapacity = capacity;
      stepsSince = 0;
      runLength = 1 + static_cast<int32_t>(random() % 40);
    }
    ASSERT_EQ(entries->Count(), static_cast<int32_t>(model.size())) << "step " << step;
    if (!model.empty()) {
      const auto at = static_cast<int32_t>(random() % model.size());
      ASSERT_EQ(entries->At(at), model[static_cast<size_t>(at)]) << "step " << step;
    }
    if (step % 500 == 0) {
      ASSERT_EQ(Written(*entries), FlatRow(77, capacity, model, hostOrder)) << "step " << step;
      ASSERT_EQ(WrittenInPieces(*entries, random), Written(*entries)) << "step " << step;
    }
  }
  ASSERT_EQ(Written(*entries), FlatRow(77, capacity, model, hostOrder));
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(entries->At(static_cast<int32_t>(i)), model[i]);
    ASSERT_EQ(entries->Find(model[i]),
              std::find(model.begin(), model.end(), model[i]) - model.begin());
  }
  const auto absent = std::find(model.begin(), model.end(), 0xFFFFFFFEu);
  EXPECT_EQ(entries->Find(0xFFFFFFFEu), absent == model.end() ? -1 : absent - model.begin());
}

TEST_P(DbIndexEntriesTest, SearchAscendingEntriesAcrossChunks) {
  const bool hostOrder = std::get<0>(GetParam());
  // Run starts as a distinct index keeps them: ascending, three entries per value.
  std::vector<uint32_t> model;
  for (uint32_t value = 0; value < 1500; ++value) model.insert(model.end(), 3, value * 2);
  const std::vector<uint8_t> start = FlatRow(1, 6400, model, hostOrder);
  NX_Ptr<NX_DbIndexEntries> entries(
      new NX_DbIndexEntries({start.data(), static_cast<int32_t>(start.size()), hostOrder}));
  for (uint32_t value : {0u, 1u, 2u, 1001u, 1500u, 2998u, 2999u, 5000u}) {
    for (bool strict : {false, true}) {
      const auto expected = strict ? std::upper_bound(model.begin(), model.end(), value)
                                   : std::lower_bound(model.begin(), model.end(), value);
      EXPECT_EQ(entries->LowerBound(value, strict), expected - model.begin())
          << value << (strict ? " strict" : "");
    }
  }
}

// Rows whose chunks pack their entries at each width from 1 to 32 bits (every chunk holds its
// base and its largest difference) write the same flat row whole and in pieces that start and
// end anywhere.
TEST_P(DbIndexEntriesTest, WriteEntriesOfEveryWidth) {
  const bool hostOrder = std::get<0>(GetParam());
  constexpr int32_t kFill = NX_DbIndexEntries::kChunk * 3 / 4;
  std::mt19937 random(23);
  for (int32_t width = 1; width <= 32; ++width) {
    const uint32_t largest = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    std::vector<uint32_t> model(3 * kFill + 77);
    for (size_t i = 0; i < model.size(); ++i) {
      const size_t at = i % kFill;
      const uint32_t difference = at == 0 ? 0 : at == 1 ? largest : random() & largest;
      model[i] = width == 32 ? difference : 1000 + difference;
    }
    const auto capacity = static_cast<uint32_t>(model.size() + 40);
    const std::vector<uint8_t> row = FlatRow(9, capacity, model, hostOrder);
    NX_Ptr<NX_DbIndexEntries> entries(
        new NX_DbIndexEntries({row.data(), static_cast<int32_t>(row.size()), hostOrder}));
    ASSERT_EQ(Written(*entries), row) << "width " << width;
    ASSERT_EQ(WrittenInPieces(*entries, random), row) << "width " << width;
  }
}

// The bytes of a record slot, header, data length, data and end magic, as the file holds it.
std::vector<uint8_t> SlotBytes(const std::vector<uint8_t>& data) {
  const auto used = static_cast<uint32_t>(NX_DbSlot::kPieceHead + data.size() + 4);
  std::vector<uint8_t> bytes(used);
  const uint32_t words[5] = {NX_DB_SLOT_START_MAGIC, used, used, 9,
                             static_cast<uint32_t>(data.size())};
  for (int i = 0; i < 5; ++i) PutU32LE(bytes.data() + 4 * i, words[i]);
  std::copy(data.begin(), data.end(), bytes.begin() + NX_DbSlot::kPieceHead);
  PutU32LE(bytes.data() + used - 4, NX_DB_SLOT_END_MAGIC);
  return bytes;
}

// Reads a slot's bytes after its head as the file does, noting the largest piece asked for.
struct PieceSource {
  const std::vector<uint8_t>& bytes;
  uint32_t at = NX_DbSlot::kPieceHead;
  uint32_t largest = 0;
  uint32_t failAt = UINT32_MAX;  // a read that reaches this byte fails
  NX_DbSlot::PieceReader Reader() {
    return [this](uint8_t* piece, uint32_t length) {
      const uint32_t end = static_cast<uint32_t>(bytes.size()) - 4;
      if (length > end - at || at + length > failAt) return false;
      std::copy(bytes.begin() + at, bytes.begin() + at + length, piece);
      at += length;
      largest = std::max(largest, length);
      return true;
    };
  }
};

// A slot reads a row through the decoder into entries, whole and in pieces, whatever the count
// against the chunks and the pieces it reads them in; the row they write is the row read.
TEST_P(DbIndexEntriesTest, ReadARowFromItsSlotIntoEntries) {
  const auto [hostOrder, kind] = GetParam();
  constexpr int32_t kFill = NX_DbIndexEntries::kChunk * 3 / 4;
  std::mt19937 random(11);
  for (const int32_t count :
       {0, 1, kFill - 1, kFill, kFill + 1, 16 * kFill, 16 * kFill + 1, 100000}) {
    std::vector<uint32_t> model(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      model[static_cast<size_t>(i)] = NewValue(kind, random, i);
    }
    const auto capacity = static_cast<uint32_t>(count + count / 3 + 1);
    const std::vector<uint8_t> row = FlatRow(5, capacity, model, hostOrder);
    const std::vector<uint8_t> bytes = SlotBytes(row);
    const NX_DbSlotDecoder& decoder = NX_DbIndexEntries::RowDecoder(hostOrder);

    NX_DbRecordSlot pieces(240);
    pieces.DecodeWith(&decoder);
    PieceSource source{bytes};
    ASSERT_TRUE(pieces.DeserializeInPieces(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                           source.Reader()));
    NX_DbRecordSlot whole(240);
    whole.DecodeWith(&decoder);
    NX_ByteReader in(bytes.data(), bytes.size() - 4);
    ASSERT_TRUE(whole.Deserialize(in));
    for (NX_DbRecordSlot* slot : {&pieces, &whole}) {
      ASSERT_TRUE(slot->Content() && slot->Content()->IsA(NX_DbIndexEntries::ClassName())) << count;
      const auto& entries = *static_cast<NX_DbIndexEntries*>(slot->Content());
      EXPECT_EQ(entries.Count(), count);
      EXPECT_EQ(slot->SlotId(), 9);
      EXPECT_EQ(slot->DataLength(), static_cast<int32_t>(row.size()));
      ASSERT_EQ(Written(entries), row) << count;
      ASSERT_EQ(WrittenInPieces(entries, random), row) << count;
      for (int32_t i = 0; i < count; i += 997) {
        ASSERT_EQ(entries.At(i), model[static_cast<size_t>(i)]);
      }
    }
    // The row never stands whole in memory beside its entries: it is read a few chunks at a
    // time, and the zero words past the count are not read at all.
    EXPECT_LE(source.largest, 4u * 16 * kFill);
    EXPECT_LE(source.at, NX_DbSlot::kPieceHead + 12 + 4 * static_cast<uint32_t>(count));
  }
}

// Bytes that are not a row whose lengths agree stay bytes (the index then reports the row as
// damaged); a row whose read fails leaves the slot as it was.
TEST(DbIndexEntriesReadTest, RowsThatAreNotWholeStayBytesOrFail) {
  const NX_DbSlotDecoder& decoder = NX_DbIndexEntries::RowDecoder(true);
  const std::vector<uint8_t> good = FlatRow(5, 4000, std::vector<uint32_t>(3000, 7), true);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> shortRow(good.begin(), good.end() - 4);
  std::vector<uint8_t> overfull = good;
  NX_DbPutRowWord(overfull.data(), 2, 4001, true);
  const Case cases[] = {
      {"shorter than its capacity", shortRow},
      {"count over its capacity", overfull},
      {"shorter than a row's header", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = SlotBytes(c.data);
    NX_DbRecordSlot slot(240);
    slot.DecodeWith(&decoder);
    PieceSource source{bytes};
    ASSERT_TRUE(slot.DeserializeInPieces(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                         source.Reader()))
        << c.what;
    EXPECT_EQ(slot.Content(), nullptr) << c.what;
    EXPECT_EQ(slot.CopyData(), c.data) << c.what;
  }

  const std::vector<uint8_t> bytes = SlotBytes(good);
  NX_DbRecordSlot slot(240);
  slot.SetData(good.data(), 12);
  slot.DecodeWith(&decoder);
  for (const uint32_t failAt : {NX_DbSlot::kPieceHead + 8, NX_DbSlot::kPieceHead + 6000}) {
    PieceSource source{bytes};
    source.failAt = failAt;
    EXPECT_FALSE(slot.DeserializeInPieces(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                          source.Reader()));
    EXPECT_EQ(slot.Content(), nullptr);
    EXPECT_EQ(slot.CopyData(), std::vector<uint8_t>(good.begin(), good.begin() + 12));
  }
}

TEST_P(DbIndexEntriesTest, ShiftEntriesAtTheEdgesOfTheirWidth) {
  const bool hostOrder = std::get<0>(GetParam());
  // One chunk of entries 100 .. 100 + 2^w - 1 (the largest fills the width exactly), shifted
  // from inside the chunk: up past the width, down below the base, and within it.
  struct Case {
    uint32_t top;    // the largest entry less 100
    uint32_t topAt;  // where it stands
    int32_t from;    // first entry shifted
    uint32_t delta;
  };
  const Case cases[] = {
      {255, 40, 10, 1},                          // the largest outgrows 8 bits
      {255, 40, 41, 1},                          // it is not shifted: 8 bits still hold all
      {255, 40, 10, static_cast<uint32_t>(-1)},  // the least (100 itself, at 0) is not shifted
      {255, 40, 0, static_cast<uint32_t>(-1)},   // the least goes below the base
      {255, 40, 10, 7},
      {1, 5, 3, 1},
      {0xFFFFFFFFu - 100, 7, 3, 1000},  // 32 bits: the sums wrap modulo 2^32
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> model(60);
    for (size_t i = 0; i < model.size(); ++i) model[i] = 100 + static_cast<uint32_t>(i % 2);
    model[c.topAt] = 100 + c.top;
    const std::vector<uint8_t> start = FlatRow(3, 64, model, hostOrder);
    NX_Ptr<NX_DbIndexEntries> entries(
        new NX_DbIndexEntries({start.data(), static_cast<int32_t>(start.size()), hostOrder}));
    entries->AddFrom(c.from, c.delta);
    for (size_t i = static_cast<size_t>(c.from); i < model.size(); ++i) model[i] += c.delta;
    EXPECT_EQ(Written(*entries), FlatRow(3, 64, model, hostOrder))
        << "top " << c.top << " from " << c.from << " delta " << c.delta;
    // The chunk takes further entries as any other.
    entries->Insert(20, 100);
    model.insert(model.begin() + 20, 100);
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(entries->At(static_cast<int32_t>(i)), model[i]) << "top " << c.top << " at " << i;
    }
  }
}

TEST_P(DbIndexEntriesTest, ShiftEntriesOfEveryWidthFromEveryPlace) {
  const bool hostOrder = std::get<0>(GetParam());
  std::mt19937 random(9);
  // Chunks of every width, their entries packed across word edges at every phase, shifted from
  // many places. One entry holds the extreme a shift pushes out of the width (the largest for a
  // shift up, the least for one down), placed at the ends of words: the last entry of the first
  // and of the second word, the one across the first edge, the last one. The other extreme
  // stands first, where these shifts leave it inside.
  for (int32_t width = 1; width <= 31; ++width) {
    const uint32_t span = (uint32_t{1} << width) - 1;
    const int32_t perWord = 64 / width;
    for (const int32_t edge : {perWord - 1, perWord, 128 / width - 1, 149}) {
      for (const uint32_t delta : {1u, 3u, static_cast<uint32_t>(-1), static_cast<uint32_t>(-2)}) {
        const bool up = delta < 0x80000000u;
        std::vector<uint32_t> model(150);
        for (uint32_t& value : model) value = 1001 + static_cast<uint32_t>(random() % span) / 2;
        model[0] = up ? 1000 : 1000 + span;
        model[static_cast<size_t>(edge)] = up ? 1000 + span : 1000;
        for (const int32_t from : {0, 1, edge / 2, edge - 1, edge, edge + 1, 149}) {
          if (from < 0 || from >= static_cast<int32_t>(model.size())) continue;
          std::vector<uint32_t> expected = model;
          const std::vector<uint8_t> start = FlatRow(5, 160, expected, hostOrder);
          NX_Ptr<NX_DbIndexEntries> entries(
              new NX_DbIndexEntries({start.data(), static_cast<int32_t>(start.size()), hostOrder}));
          entries->AddFrom(from, delta);
          for (size_t i = static_cast<size_t>(from); i < expected.size(); ++i) {
            expected[i] += delta;
          }
          ASSERT_EQ(Written(*entries), FlatRow(5, 160, expected, hostOrder))
              << "width " << width << " edge " << edge << " from " << from << " delta " << delta;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrdersAndValues, DbIndexEntriesTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Values::kAny, Values::kSlotIds,
                                                              Values::kFew)));

}  // namespace
