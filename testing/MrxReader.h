// A read-only reader of database files (.mrx) for tests, written apart from the engine and
// sharing no code with it, so that tests can check the bytes the engine writes against the
// file format itself: the 240-byte header at offset 0, the slot layouts, the offset
// collections, the free list and where each slot lies.
//
// ReadMrx reads everything a file references (header, master list, table slots, their offset
// collections, every record slot, the free list) and answers false with a text on the first
// thing that is not well formed. CheckMrxLayout then looks at the file as a whole: slot sizes,
// overlaps, the end of file, the free spaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovalo::testing {

struct MrxSlot {
  uint32_t offset = 0;
  uint32_t allocated = 0;
  uint32_t used = 0;
  int32_t id = 0;
};

struct MrxPair {
  uint32_t first = 0;  // slot id, or the length of a free space
  uint32_t offset = 0;
};

struct MrxList {
  MrxSlot slot;
  std::vector<MrxPair> pairs;
  uint32_t slack = 0;
};

struct MrxRecord {
  MrxSlot slot;
  std::vector<uint8_t> data;
};

struct MrxTable {
  MrxSlot slot;
  std::string name;
  uint32_t tableId = 0;
  bool hasVersion = false;
  std::string version;
  bool hasColl = false;  // false while the table's collection was never written
  MrxList coll;
  std::vector<MrxRecord> records;  // in collection order: index rows first
};

struct MrxFile {
  std::vector<uint8_t> bytes;
  MrxSlot header;
  std::string version1;
  std::string version2;
  size_t paddingLength = 0;  // characters of the padding text, NUL not counted
  uint32_t nextSlotId = 0;
  uint32_t endOfFile = 0;
  uint32_t masterOffset = 0;
  uint32_t freelistOffset = 0;
  bool hasMaster = false;
  MrxList master;
  bool hasFreelist = false;
  MrxList freelist;
  std::vector<MrxTable> tables;

  const MrxTable* Table(const std::string& name) const;
};

bool ReadMrx(const std::string& path, MrxFile& file, std::string& error);

// Problems of the whole file, one text each; empty for a sound file.
std::vector<std::string> CheckMrxLayout(const MrxFile& file);

// Small helpers for tests that damage a file on purpose.
uint32_t FileU32LE(const std::string& path, uint32_t offset);
void PatchFileU32LE(const std::string& path, uint32_t offset, uint32_t value);
void PatchFileBytes(const std::string& path, uint32_t offset, const std::string& bytes);
void TruncateFile(const std::string& path, uint32_t length);
// Rewrites the pairs of a list slot in place (count, pairs and slack count; the list keeps its
// place and length, so the pairs must fit it).
void RewriteMrxList(const std::string& path, const MrxList& list,
                    const std::vector<MrxPair>& pairs);
// Rewrites a sound file as the older program wrote it: both header versions "4.0.1010.0", and
// every table slot without its version text, in the length that program gave it. The space
// this frees behind a table slot joins the free list, which must exist and have room for it.
// Answers an empty text, or what stood in the way.
std::string MakeLegacyMrx(const std::string& path);

}  // namespace tovalo::testing
