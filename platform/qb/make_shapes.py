#!/usr/bin/env python3
"""Writes the shape tables of the simulated company (plat_qb_shapes_us.inc, plat_qb_shapes_ca.inc)
from the accounting program's published message-set samples, which the project keeps outside the
repository.

Usage: make_shapes.py <us message set sample> <canadian message set sample> <output folder>

The samples list every request and answer element of a message set in order, one element per line,
with a comment that says whether it is optional or repeats and which editions leave it out. Only
the requests and answer aggregates the system exchanges are taken (REQUESTS and RETS below).
Elements that the desktop edition does not support are left out. Alternatives ("BEGIN OR" ...
"END OR") become optional members of one group, whose members may stand in any order among
themselves; "0 or more" and "1 or more" groups also repeat.
"""

import re
import sys

LISTS = [
    "Account", "Class", "JobType", "PaymentMethod", "SalesRep", "TaxCode", "SalesTaxCode",
    "ShipMethod", "StandardTerms", "DateDrivenTerms", "CustomerType", "CustomerMsg", "Customer",
    "Vendor", "ItemDiscount", "ItemOtherCharge", "ItemPayment", "ItemSubtotal", "ItemGroup",
    "ItemInventory", "ItemService", "ItemNonInventory", "VendorType", "ItemInventoryAssembly",
    "ItemSalesTax", "ItemSalesTaxGroup",
]
TRANSACTIONS = [
    "CreditMemo", "Estimate", "Invoice", "PurchaseOrder", "ReceivePayment", "InventoryAdjustment",
]
ADDS = [
    "Vendor", "ItemInventory", "ItemNonInventory", "ItemService", "Customer", "CreditMemo",
    "Estimate", "Invoice", "PurchaseOrder", "ReceivePayment", "InventoryAdjustment",
]
MODS = ["Customer", "Vendor", "ItemInventory", "ItemNonInventory", "ItemService"]

REQUESTS = (["CompanyQueryRq", "ItemQueryRq"] + [k + "QueryRq" for k in LISTS + TRANSACTIONS] +
            [k + "AddRq" for k in ADDS] + [k + "ModRq" for k in MODS] +
            ["DataExtDefQueryRq", "DataExtDefAddRq", "DataExtDefModRq", "DataExtAddRq"])
# Each answer aggregate is taken from the answer that carries it.
RETS = ([("CompanyQueryRs", "CompanyRet")] +
        [(k + "QueryRs", k + "Ret") for k in LISTS + TRANSACTIONS] +
        [("DataExtDefQueryRs", "DataExtDefRet"), ("DataExtAddRs", "DataExtRet")])

TYPES = {
    "STRTYPE": "kStr", "IDTYPE": "kId", "BOOLTYPE": "kBool", "ENUMTYPE": "kEnum",
    "AMTTYPE": "kAmount", "PRICETYPE": "kPrice", "QUANTYPE": "kQuantity",
    "PERCENTTYPE": "kPercent", "DATETYPE": "kDate", "DATETIMETYPE": "kDateTime",
    "INTTYPE": "kInt", "GUIDTYPE": "kGuid", "TIMEINTERVALTYPE": "kInterval",
    "FLOATTYPE": "kFloat",
}

COMMENT = re.compile(r"^\s*<!--(.*)-->\s*$")
EMPTY = re.compile(r"^\s*<(\w+)[^>]*/>\s*(?:<!--(.*)-->)?\s*$")
LEAF = re.compile(r"^\s*<(\w+)[^>]*>([A-Z0-9]*)</\1>\s*(?:<!--(.*)-->)?\s*$")
START = re.compile(r"^\s*<(\w+)[^>/]*>\s*(?:<!--(.*)-->)?\s*$")
END = re.compile(r"^\s*</(\w+)>\s*$")
VALUES = re.compile(r"^\s*(\w+) may have one of the following values: (.*?)\s*$")


class Node:
    def __init__(self, name, kind, note):
        self.name = name
        self.kind = kind
        self.note = note or ""
        self.children = []
        self.values = None
        self.group = 0
        self.group_repeats = False

    def unsupported(self):
        return "not supported by QBD" in self.note or "not in QBD" in self.note

    def required(self):
        return self.group == 0 and "opt" not in self.note.split(",")[0].split()

    def repeats(self):
        return "rep" in self.note or self.group_repeats


def parse(path):
    """The whole sample as a tree of Nodes under a root."""
    root = Node("", "kAgg", "")
    stack = [root]
    groups = []  # per open OR group: (depth, id, repeats)
    next_group = [0]
    pending_values = {}
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.lstrip().startswith("<?"):
            continue
        m = COMMENT.match(line)
        if m:
            text = m.group(1).strip()
            if text.startswith("BEGIN OR"):
                next_group[0] += 1
                repeats = "or more" in text
                groups.append((len(stack), next_group[0], repeats))
            elif text.startswith("END OR"):
                if groups:
                    groups.pop()
            else:
                v = VALUES.match(text)
                if v:
                    values = [x.strip().replace("[DEFAULT]", "").strip()
                              for x in v.group(2).split(",")]
                    pending_values[v.group(1)] = "|".join(x for x in values if x)
            continue

        def attach(node):
            # The outermost open group of this level decides the member's group.
            level = [g for g in groups if g[0] == len(stack)]
            if level:
                node.group = level[0][1]
                node.group_repeats = level[0][2]
            node.values = pending_values.pop(node.name, None)
            stack[-1].children.append(node)

        m = EMPTY.match(line)
        if m:
            attach(Node(m.group(1), "kAgg", m.group(2)))
            continue
        m = LEAF.match(line)
        if m:
            kind = TYPES.get(m.group(2))
            if kind is None:
                raise SystemExit("unknown type %r in %s" % (m.group(2), line))
            attach(Node(m.group(1), kind, m.group(3)))
            continue
        m = START.match(line)
        if m:
            node = Node(m.group(1), "kAgg", m.group(2))
            attach(node)
            stack.append(node)
            continue
        m = END.match(line)
        if m:
            if stack[-1].name != m.group(1):
                raise SystemExit("unbalanced %s in %s" % (m.group(1), path))
            groups = [g for g in groups if g[0] < len(stack)]
            stack.pop()
            continue
        if line.strip():
            raise SystemExit("unreadable line in %s: %s" % (path, line))
    return root


def find(node, name):
    for child in node.children:
        if child.name == name:
            return child
    return None


def rows(node, depth, out, group_base):
    flags = []
    if node.required():
        flags.append("kRequired")
    if node.repeats():
        flags.append("kRepeats")
    group = node.group - group_base if node.group else 0
    values = '"%s"' % node.values if node.values else "nullptr"
    name = '%s"%s",' % ("  " * depth, node.name)
    out.append('    {%d, %-44s %-10s %-22s %2d, %s},' %
               (depth, name, node.kind + ",", (" | ".join(flags) or "0") + ",", group, values))
    for child in node.children:
        if not child.unsupported():
            rows(child, depth + 1, out, group_base)


def min_group(node):
    groups = [node.group] if node.group else []
    for child in node.children:
        groups.append(min_group(child))
    groups = [g for g in groups if g]
    return min(groups) if groups else 0


def write(path, sample, label):
    root = parse(sample)
    requests = find(root, "QBXML")
    msgs_rq = find(requests, "QBXMLMsgsRq")
    msgs_rs = find(requests, "QBXMLMsgsRs")
    out = ["// The %s message set's shapes of the requests and answer aggregates the system" % label,
           "// exchanges, written by make_shapes.py from the accounting program's published samples.",
           "// Columns: depth, element, type, flags, alternative group (members of one group may",
           "// stand in any order among themselves; 0: none), allowed values of an enumeration.",
           "// clang-format off"]
    for name in REQUESTS:
        node = find(msgs_rq, name)
        if node is None:
            continue
        node.group = 0
        out.append("    // %s" % name)
        rows(node, 0, out, min_group(node) - 1 if min_group(node) else 0)
    for answer, name in RETS:
        rs = find(msgs_rs, answer)
        node = find(rs, name) if rs is not None else None
        if node is None:
            continue
        node.group = 0
        node.note = ""
        out.append("    // %s" % name)
        rows(node, 0, out, min_group(node) - 1 if min_group(node) else 0)
    out.append("// clang-format on")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    # Every message of the set with the aggregate it carries, for the check of the system's maps.
    names = ["// The %s message set's requests and answers, each with the aggregate it carries" % label,
             "// (empty: none), written by make_shapes.py.",
             "// clang-format off"]
    for msgs in (msgs_rq, msgs_rs):
        for node in msgs.children:
            if node.unsupported():
                continue
            aggregate = ""
            for child in node.children:
                if child.kind == "kAgg" and not child.unsupported() and (
                        child.name.endswith(("Add", "Mod", "Del", "Ret"))):
                    aggregate = child.name
                    break
            names.append('    {"%s", "%s"},' % (node.name, aggregate))
    names.append("// clang-format on")
    with open(path.replace("_shapes_", "_messages_"), "w", encoding="utf-8") as f:
        f.write("\n".join(names) + "\n")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    write(sys.argv[3] + "/plat_qb_shapes_us.inc", sys.argv[1], "US 2.0")
    write(sys.argv[3] + "/plat_qb_shapes_ca.inc", sys.argv[2], "Canadian")


if __name__ == "__main__":
    main()
