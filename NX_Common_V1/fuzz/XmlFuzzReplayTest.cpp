// The committed corpora of the XML fuzz targets, replayed through their entry functions.
#include <gtest/gtest.h>

#include "NX_Common_V1/fuzz/XmlFuzz.h"
#include "testing/FuzzReplay.h"

namespace {

TEST(XmlFuzzReplayTest, SerializeInCorpus) {
  tovalo::testing::ReplayCorpus(TOVALO_FUZZ_CORPUS "/xml_serialize_in", FuzzXmlSerializeIn);
}

#ifndef NX_BUILD_PDA
TEST(XmlFuzzReplayTest, ParseCorpus) {
  tovalo::testing::ReplayCorpus(TOVALO_FUZZ_CORPUS "/xml_parse", FuzzXmlParse);
}
#endif

}  // namespace
