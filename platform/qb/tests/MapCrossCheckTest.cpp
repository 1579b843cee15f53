// The cross-check of the engine's qbXML maps against the simulated company's shapes: every
// element path of the message map and the field map that an edition's shapes do not know is
// listed, and the list is kept as a golden file (tests/golden/map_crosscheck.txt). A change in
// the maps or the shapes shows up here as a difference from the golden list; once it is
// understood, TOVALO_UPDATE_GOLDEN=1 rewrites the file.
//
// What is checked, per edition's shapes:
//   - every message-map row: its first name must be a message of the edition's set (or, for the
//     rows that name line and group aggregates, an element of a shape in use), and its second
//     name the aggregate that message carries;
//   - every field-map row, in each aggregate of its table that the simulated company serves:
//     the answer aggregate always (the response parser), the Add aggregate when the row's flags
//     send the field in an Add (0x01, 0x20), the Mod aggregate when they send it in a Mod (0x02,
//     0x40). A field without a parent element stands for an element of its leaf name or, without
//     a leaf, of the field's own name; in a Mod aggregate SalesOrPurchase and SalesAndPurchase
//     carry "Mod" at their end, as the request builder names them.
// Aggregates the simulated company does not serve (the Add of an account, for example) are not
// looked into; their messages are still checked against the message set. A line table's
// answer aggregate is its line and its group aggregate together (InvoiceLineRet and
// InvoiceLineGroupRet), since the parser reads both into it.
//
// Fields that the engine fills itself are not element paths and are left out: the record ids
// and flags (RecId, SyncFlags, every ..._RecId), the values step 1 derives (ItemType, Barcode,
// VendorName), and what the response parser sets by its own rules (a line's HeaderRef_ListId,
// EditSequence and LineNo; RateOrPercent, MarkupRateOrPercent, PriceOrPercent,
// SalesOrAndPurchase, DiscountRateOrPercent; CustomerName and JobName; the data-extension
// values Signature and UserName).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "platform/qb/plat_qb_shapes.h"
#include "testing/TempFolder.h"

namespace {

using plat::qb::Edition;
using plat::qb::ShapeNode;
using plat::qb::Shapes;

const ShapeNode* FindBelow(const ShapeNode& node, const std::string& name) {
  if (node.name == name) return &node;
  for (const ShapeNode& child : node.children) {
    if (const ShapeNode* found = FindBelow(child, name)) return found;
  }
  return nullptr;
}

// The shape of an aggregate in use, wherever it stands (line aggregates stand in their header).
const ShapeNode* InUse(const Shapes& shapes, const std::string& request, const std::string& name) {
  if (name.empty()) return nullptr;
  if (const ShapeNode* ret = shapes.Ret(name)) return ret;
  if (const ShapeNode* rq = shapes.Request(request)) return FindBelow(*rq, name);
  return nullptr;
}

const ShapeNode* AnywhereInUse(const Shapes& shapes, const std::string& name) {
  for (const ShapeNode* ret : shapes.Rets()) {
    if (const ShapeNode* found = FindBelow(*ret, name)) return found;
  }
  return nullptr;
}

std::string Names(NX_QbxmlSchemaTable& table, uint32_t operation, std::string* second) {
  const char* aggregate = "";
  std::string first = table.MessageNamesForId(operation, &aggregate);
  *second = aggregate ? aggregate : "";
  return first;
}

bool FilledByTheEngine(const std::string& field, bool lineTable) {
  static const std::set<std::string> kOwn = {"RecId",
                                             "SyncFlags",
                                             "ItemType",
                                             "Barcode",
                                             "VendorName",
                                             "RateOrPercent",
                                             "MarkupRateOrPercent",
                                             "PriceOrPercent",
                                             "SalesOrAndPurchase",
                                             "DiscountRateOrPercent",
                                             "CustomerName",
                                             "JobName",
                                             "Signature",
                                             "UserName"};
  if (kOwn.count(field) != 0) return true;
  if (field.size() > 6 && field.compare(field.size() - 6, 6, "_RecId") == 0) return true;
  return lineTable && (field == "HeaderRef_ListId" || field == "EditSequence" || field == "LineNo");
}

std::string ModName(const std::string& name, bool mod) {
  if (mod && (name == "SalesOrPurchase" || name == "SalesAndPurchase")) return name + "Mod";
  return name;
}

void CheckMessages(const Shapes& shapes, NX_QbxmlSchemaTable& table,
                   std::vector<std::string>& out) {
  for (int32_t i = 0; i < table.MessageRowCount(); ++i) {
    std::string first = table.MessageName(i, 0);
    std::string second = table.MessageNameCount(i) > 1 ? table.MessageName(i, 1) : "";
    std::string aggregate;
    if (shapes.HasMessage(first, &aggregate)) {
      if (!second.empty() && second != aggregate) {
        out.push_back(std::string(table.GetName()) + ": " + first + " carries " +
                      (aggregate.empty() ? "no aggregate" : aggregate) + ", not " + second);
      }
    } else if (AnywhereInUse(shapes, first) == nullptr) {
      out.push_back(std::string(table.GetName()) + ": " + first + " is not a message");
    }
  }
}

void CheckFields(const Shapes& shapes, NX_QbxmlSchemaTable& table, std::vector<std::string>& out) {
  std::string retName;
  std::string addName;
  std::string modName;
  std::string queryRs = Names(table, 5, &retName);
  std::string addRq = Names(table, 0, &addName);
  std::string modRq = Names(table, 2, &modName);
  (void)queryRs;
  // Line tables keep their answer aggregate in a row of operation 1 (InvoiceLineRet).
  if (shapes.Ret(retName) == nullptr && AnywhereInUse(shapes, retName) == nullptr) {
    for (int32_t i = 0; i < table.MessageRowCount(); ++i) {
      std::string name = table.MessageName(i, 0);
      if (name.size() > 3 && name.compare(name.size() - 3, 3, "Ret") == 0 &&
          name.find("Group") == std::string::npos) {
        retName = name;
      }
    }
  }
  // The header's request, for the lines' aggregates that stand inside it.
  std::string headerAdd = addRq;
  std::string headerMod = modRq;
  for (const char* header :
       {"Invoice", "Estimate", "CreditMemo", "PurchaseOrder", "InventoryAdjustment"}) {
    if (addName.rfind(std::string(header) + "Line", 0) == 0) {
      headerAdd = std::string(header) + "AddRq";
      headerMod = std::string(header) + "ModRq";
    }
  }
  const ShapeNode* ret = shapes.Ret(retName) ? shapes.Ret(retName) : AnywhereInUse(shapes, retName);
  const ShapeNode* add = InUse(shapes, headerAdd, addName);
  const ShapeNode* mod = InUse(shapes, headerMod, modName);
  bool lineTable = headerAdd != addRq;
  const ShapeNode* group =
      lineTable ? AnywhereInUse(shapes, retName.substr(0, retName.size() - 3) + "GroupRet")
                : nullptr;

  NX_SchemaIterator<NX_SchemaField> it;
  for (table.GetFieldIterator(it); it.Get(); it.Next()) {
    auto* field = static_cast<NX_QbxmlSchemaField*>(it.Get());
    if (field->FieldMapRow() == nullptr || FilledByTheEngine(field->GetName(), lineTable)) {
      continue;
    }
    uint32_t flags = field->QbxmlFlags();
    std::string leaf = field->QbxmlLeafName();
    std::string parent = field->QbxmlParentName();
    std::string outer = field->QbxmlOuterName();
    struct Use {
      const ShapeNode* aggregate;
      bool wanted;
      bool mod;
    };
    for (const Use& use : {Use{ret, true, false}, Use{add, (flags & 0x21) != 0, false},
                           Use{mod, (flags & 0x42) != 0, true}}) {
      if (use.aggregate == nullptr || !use.wanted) continue;
      std::vector<std::string> path;
      if (!outer.empty()) path.push_back(ModName(outer, use.mod));
      if (!parent.empty()) path.push_back(ModName(parent, use.mod));
      path.push_back(!leaf.empty() ? leaf : field->GetName());
      auto find = [&](const ShapeNode* node) {
        for (const std::string& step : path) node = node ? node->Child(step) : nullptr;
        return node;
      };
      std::string text = use.aggregate->name;
      for (const std::string& step : path) text += "/" + step;
      bool inGroup = use.aggregate == ret && group != nullptr && find(group) != nullptr;
      if (find(use.aggregate) == nullptr && !inGroup) {
        out.push_back(std::string(table.GetName()) + "." + field->GetName() + ": " + text);
      }
    }
  }
}

std::vector<std::string> CrossCheck(Edition edition) {
  const Shapes& shapes = Shapes::For(edition);
  std::vector<std::string> out;
  NX_SchemaIterator<NX_QbxmlSchemaTable> it;
  for (SvrSchema.GetMappedTableIterator(it); it.Get(); it.Next()) {
    if (it.Get()->MessageRowCount() == 0) continue;
    CheckMessages(shapes, *it.Get(), out);
    CheckFields(shapes, *it.Get(), out);
  }
  return out;
}

TEST(MapCrossCheckTest, PathsTheShapesDoNotKnowMatchTheGoldenList) {
  BuildSchemas();
  std::vector<std::string> us = CrossCheck(Edition::kUS);
  std::vector<std::string> canadian = CrossCheck(Edition::kCA);
  // The Canadian, Australian and United Kingdom editions share one set of shapes.
  EXPECT_EQ(CrossCheck(Edition::kOZ), canadian);
  EXPECT_EQ(CrossCheck(Edition::kUK), canadian);

  std::ostringstream text;
  text << "# Element paths of the engine's qbXML maps that the simulated company's shapes do\n"
       << "# not know (written by MapCrossCheckTest; explained in the issue's note).\n";
  text << "\n[US]\n";
  for (const std::string& line : us) text << line << "\n";
  text << "\n[CA OZ UK]\n";
  for (const std::string& line : canadian) text << line << "\n";

  const std::string golden = std::string(PLAT_QB_GOLDEN) + "/map_crosscheck.txt";
  if (const char* update = std::getenv("TOVALO_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary) << text.str();
  }
  EXPECT_EQ(text.str(), tovalo::testing::TempFolder::ReadFile(golden))
      << "the maps or the shapes changed; see the test's comment";
}

}  // namespace
