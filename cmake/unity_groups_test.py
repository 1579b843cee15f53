#!/usr/bin/env python3
"""Checks that cmake/unity_groups.py groups two files only where neither can change the
other's meaning, on small files that show each way one could."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_groups  # noqa: E402

HEADERS = {
    "ns.h": "#pragma once\nnamespace ns {\nint Name();\nint Other();\n}\n",
    "parse.h": "#pragma once\nint Parse(int value);\n",
    "visit.h": "#pragma once\ntemplate <typename T>\nvoid Walk(T t) {\n  Visit(t);\n}\n",
    "plain.h": "#pragma once\nstruct Plain {\n  int Visit() const;\n  static int Make();\n};\n",
    "reg.h": "#pragma once\n#define REGISTER(name, value) int name##_registered = value\n",
    "more.h": "#pragma once\nnamespace ns {\nint Name(long);\n}\n",
    "cond.h": '#pragma once\n#include "ns.h"\n#ifdef NX_BUILD_PDA\n#include "more.h"\n#endif\n',
    "guarded.h": '#ifndef GUARDED_H\n#define GUARDED_H\n#include "more.h"\n#endif\n',
}

# (what the case shows, first file, second file, whether they may share a group)
CASES = [
    ("files that share nothing",
     '#include "ns.h"\nnamespace {\nint One() { return 1; }\n}\n',
     '#include "plain.h"\nnamespace {\nint Two() { return 2; }\n}\n', True),
    ("an anonymous-namespace name the other file uses",
     "namespace {\nint Helper() { return 1; }\n}\n",
     "int Helper(long);\nint Use() { return Helper(2L); }\n", False),
    ("a static function of the same name in both",
     "static int Count() { return 1; }\n", "static int Count() { return 2; }\n", False),
    ("a using-directive that opens a namespace the other names",
     '#include "ns.h"\nusing namespace ns;\nint A() { return Other(); }\n',
     '#include "ns.h"\nint Name() { return 0; }\nint B() { return Name(); }\n', False),
    ("the same using-directive in both, after their includes",
     '#include "ns.h"\nusing namespace ns;\nint A() { return Name(); }\n',
     '#include "ns.h"\nusing namespace ns;\nint B() { return Other(); }\n', True),
    ("the same using-declaration in both",
     '#include "ns.h"\nusing ns::Name;\nint A() { return Name(); }\n',
     '#include "ns.h"\nusing ns::Name;\nint B() { return Name() + 1; }\n', True),
    ("a using-declaration against the other's own name",
     '#include "ns.h"\nusing ns::Name;\nint A() { return Name(); }\n',
     "namespace {\nint Name() { return 3; }\n}\nint B() { return Name(); }\n", False),
    ("a function that only the other file's header declares",
     '#include "parse.h"\nint A() { return Parse(1); }\n',
     "double Parse(double value);\nint B() { return int(Parse(2.0)); }\n", False),
    ("a file-level function a template of the other's header calls",
     "namespace {\nstruct Local {};\n}\nvoid Visit(int) {}\n",
     '#include "visit.h"\nvoid B() { Walk(1); }\n', False),
    ("a member of the same name in the other's header",
     "namespace {\nint Visit(int) { return 0; }\n}\n",
     '#include "plain.h"\nint B(const Plain& p) { return int(sizeof(p)); }\n', True),
    ("the same namespace alias in both",
     '#include "ns.h"\nnamespace {\nnamespace n = ns;\n}\nint A() { return n::Name(); }\n',
     '#include "ns.h"\nnamespace {\nnamespace n = ns;\n}\nint B() { return n::Other(); }\n', True),
    ("a namespace alias the other file names otherwise",
     '#include "ns.h"\nnamespace {\nnamespace n = ns;\n}\nint A() { return n::Name(); }\n',
     "namespace {\nint n = 1;\n}\nint B() { return n; }\n", False),
    ("the same alias, once in an anonymous namespace and once not",
     '#include "ns.h"\nnamespace {\nnamespace n = ns;\n}\nint A() { return n::Name(); }\n',
     '#include "ns.h"\nnamespace n = ns;\nint B() { return n::Other(); }\n', False),
    ("a name the other file has only in comments and literals",
     "namespace {\nint Helper() { return 1; }\n}\n",
     '// Helper\nconst char* B() { return "Helper" R"(Helper)"; } /* Helper */\n', True),
    ("a name after a literal that holds a comment's opening",
     "namespace {\nint Helper() { return 1; }\n}\n",
     "int Helper(const char*);\nint B() { return Helper(\"a//b\") + Helper(\"/*\"); }\n", False),
    ("a name after digit separators",
     "namespace {\nint Helper() { return 1; }\n}\n",
     "int Helper(long);\nlong B() { return 1'000 + Helper(2'000L); }\n", False),
    ("a name the other file names only as a member of a class or an object",
     "namespace {\nint Visit() { return 1; }\nint Make() { return 2; }\n}\n"
     "int A() { return Visit() + Make(); }\n",
     '#include "plain.h"\nint B(const Plain& p) { return p.Visit() + Plain::Make(); }\n', True),
    ("a name the other file names only in a namespace",
     '#include "ns.h"\nnamespace {\nint Name() { return 1; }\n}\nint A() { return Name(); }\n',
     '#include "ns.h"\nint B() { return ns::Name(); }\n', True),
    ("a name the other file names as a global one",
     "namespace {\nint Helper(int) { return 1; }\n}\n",
     "int Helper(long);\nint B() { return ::Helper(2L); }\n", False),
    ("an overload in a namespace the other file names the function in",
     '#include "ns.h"\nnamespace ns {\nint Name(long) { return 3; }\n}\n',
     '#include "ns.h"\nint B() { return ns::Name(); }\n', False),
    ("a using-declaration of what the other's using-directive opens",
     '#include "ns.h"\nnamespace {\nusing ns::Name;\n}\nint A() { return Name(); }\n',
     '#include "ns.h"\nusing namespace ns;\nint B() { return Name() + Other(); }\n', True),
    ("a using-directive against the other's own name",
     '#include "ns.h"\nusing namespace ns;\nint A() { return Name(); }\n',
     "namespace {\nint Other(long) { return 5; }\n}\nint B() { return Other(1L); }\n", False),
    ("a using-directive against a member the other names in its namespace",
     '#include "ns.h"\nusing namespace ns;\nint A() { return Name(); }\n',
     '#include "ns.h"\nint B() { return ns::Other(); }\n', True),
    ("a header's macro invoked at file level in both",
     '#include "reg.h"\nREGISTER(Alpha, 1);\n', '#include "reg.h"\nREGISTER(Beta, 2);\n', True),
    ("the definition of a function the other file's header declares",
     '#include "ns.h"\nnamespace ns {\nint Name() { return 1; }\n}\n',
     '#include "ns.h"\nint B() { return ns::Name(); }\n', True),
    ("the definition of an overload the other file's header does not declare",
     '#include "ns.h"\nnamespace ns {\nint Name() { return 1; }\nint Name(int) { return 2; }\n}\n',
     '#include "ns.h"\nint B() { return ns::Name(); }\n', False),
    ("the same type alias in both",
     "#include <string>\nnamespace {\nusing Text = std::string;\n}\nText A() { return Text(); }\n",
     "#include <string>\nnamespace {\nusing Text = std::string;\n}\nText B() { return {}; }\n",
     True),
    ("a type alias of the same name for another type",
     "#include <string>\nnamespace {\nusing Text = std::string;\n}\nText A() { return Text(); }\n",
     "#include <string>\nnamespace {\nusing Text = std::wstring;\n}\nText B() { return {}; }\n",
     False),
    ("includes under a condition on the build's configuration",
     '#ifndef NX_BUILD_PDA\n#include "ns.h"\n#endif\nint A() { return 1; }\n',
     '#include "plain.h"\nint B() { return 2; }\n', True),
    ("an include under another condition",
     '#ifdef WITH_NS\n#include "ns.h"\n#endif\nint A() { return 1; }\n',
     '#include "plain.h"\nint B() { return 2; }\n', False),
    ("a header the other file reads only in the handheld build",
     '#include "more.h"\nint A() { return 2; }\n',
     '#include "cond.h"\nint B() { return ns::Name(); }\n', False),
    ("a header the other file reads under an include guard",
     '#include "more.h"\nint A() { return 2; }\n',
     '#include "guarded.h"\nint B() { return ns::Name(1L); }\n', True),
    ("a macro", "#define LIMIT 3\nint A() { return LIMIT; }\n", "int B() { return 4; }\n", False),
    ("a file-level operator",
     "struct P { int v; };\nbool operator==(P a, P b) { return a.v == b.v; }\n",
     "int B() { return 4; }\n", False),
    ("a customisation point", "struct P {};\nvoid PrintTo(const P&, void*) {}\n",
     "int B() { return 4; }\n", False),
    ("an explicit specialisation",
     "template <typename T> struct Q {};\ntemplate <> struct Q<int> {};\n",
     "int B() { return 4; }\n", False),
    ("code before an include",
     'int A();\n#include "ns.h"\n', "int B() { return 4; }\n", False),
]


# A file's includes under conditions: which it reads in a build that defines nothing, in the
# handheld build, and in the handheld AddressSanitizer build.
CONDITIONS = """#ifndef GUARD_H
#define GUARD_H
#include "always.h"
#ifdef NX_BUILD_PDA
#include "handheld.h"
#else
#include "desktop.h"
#endif
#if defined(NX_BUILD_PDA) && !defined(TOVALO_ASAN)
#include "plain_handheld.h"
#elif TOVALO_ASAN
#include "asan.h"
#endif
#if FEATURE
#include "unknown.h"
#else
#include "not_unknown.h"
#endif
#endif
"""
READ = [
    (set(), {"always.h", "desktop.h"}),
    ({"NX_BUILD_PDA"}, {"always.h", "handheld.h", "plain_handheld.h"}),
    ({"NX_BUILD_PDA", "TOVALO_ASAN"}, {"always.h", "handheld.h", "asan.h"}),
]


class UnityGroupsTest(unittest.TestCase):
    def test_conditions(self):
        includes = unity_groups.includes_of(CONDITIONS)
        for defined, read in READ:
            with self.subTest(defined=defined):
                self.assertEqual({name for name, conditions in includes
                                  if unity_groups.holds(conditions, frozenset(defined))}, read)

    def test_conditions_that_cannot_be_told(self):
        # An include guard's #else, and a condition nested past what can be worked out: read in
        # no build, and the grouping goes on.
        for text in ('#ifndef G_H\n#define G_H\n#else\n#include "x.h"\n#endif\n',
                     "#if " + "!" * 5000 + 'NX_BUILD_PDA\n#include "x.h"\n#endif\n',
                     "#if " + "(" * 500 + "1" + ")" * 500 + '\n#include "x.h"\n#endif\n'):
            with self.subTest(text=text[:30]):
                (name, conditions), = unity_groups.includes_of(text)
                for defined in (frozenset(), frozenset({"NX_BUILD_PDA"})):
                    self.assertFalse(unity_groups.holds(conditions, defined))

    def test_configurations(self):
        # The header more.h is read by cond.h only in the handheld build: a file that includes
        # cond.h may share a group with one that includes more.h only where it is compiled
        # for the handheld alone.
        first = '#include "more.h"\nint A() { return 2; }\n'
        second = '#include "cond.h"\nint B() { return ns::Name(); }\n'
        self.assertTrue(self.grouped(first, second, [{"NX_BUILD_PDA"}]))
        self.assertFalse(self.grouped(first, second, [set(), {"NX_BUILD_PDA"}]))
        self.assertFalse(self.grouped(first, second, [set()]))

    def grouped(self, first, second, configurations=()):
        with tempfile.TemporaryDirectory() as root:
            for name, text in HEADERS.items():
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            paths = []
            for name, text in (("a.cpp", first), ("b.cpp", second)):
                paths.append(os.path.join(root, name))
                with open(paths[-1], "w") as f:
                    f.write(text)
            tags = unity_groups.tags_of(paths)
            headers = unity_groups.Headers(root, configurations)
            sources = [unity_groups.Source(p, unity_groups.read(p), tags[p], headers)
                       for p in paths]
            headers.learn_declarations()
            groups = unity_groups.groups(sources, unity_groups.Grouping(headers), 12, 240000)
            if groups:
                text = unity_groups.unity_text(groups[0])
                # The headers come before the files' own code.
                last_header = max((i for i, line in enumerate(text.splitlines())
                                   if line.endswith('.h"')), default=-1)
                first_file = min(i for i, line in enumerate(text.splitlines())
                                 if line.endswith('.cpp"'))
                self.assertLess(last_header, first_file)
            return bool(groups)

    def test_cases(self):
        for what, first, second, together in CASES:
            with self.subTest(what):
                self.assertEqual(self.grouped(first, second), together)
                self.assertEqual(self.grouped(second, first), together)


if __name__ == "__main__":
    unittest.main()
