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


class UnityGroupsTest(unittest.TestCase):
    def grouped(self, first, second):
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
            headers = unity_groups.Headers(root)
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
