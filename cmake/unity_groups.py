#!/usr/bin/env python3
"""Compiles the sources of a target in groups, each group one translation unit that means what
each of its files means alone.

A group's translation unit first includes every header its files include, in the files' order,
and then the files themselves, whose own includes are then already done. So every header is
read before any file's own code, as it is when the file compiles alone. What a file could still
pick up from another is kept out:
- two files share a group only if neither declares at file level a name (anonymous-namespace,
  static or other) that the other's own text looks up unqualified (or names at all, for a name
  in a named namespace); a using-declaration of the same entity in both is the same name, and
  so are a namespace alias of the same namespace and the same type alias in the same scope, and
  a using-declaration of what the other's using-directive opens before it names it;
- a file-level function of one file must not be named in the templates of the project headers
  of the other, which could find it by argument-dependent lookup where they are used;
- a file must not name a function, operator or macro that only the other file's project headers
  declare (an overload or a macro it did not see alone); a header included under a condition of
  the preprocessor counts as read by the file that brings it, and by the other only if it reads
  it in every build of the files (--configuration);
- a using-directive at file level of one file must not open a namespace with a name that the
  other looks up unqualified (but for one it brings in by a using-declaration of the same
  entity), unless the other opens it too and names it only after its own using-directive;
- a file stays alone if it defines macros or operators, specialises a template, uses a pragma,
  defines a customisation point that the standard library or the test framework finds through
  argument-dependent lookup, or has anything but includes, comments and conditions on the
  build's configuration macros before its last include.

Usage: unity_groups.py --root <project folder> --out <folder> --name <prefix>
                       [--ctags <universal-ctags>] [--max-files N] [--max-bytes N]
                       [--configuration <macro>,...]... <source>...
(--configuration: the configuration macros of each build the sources are compiled in, which
decide the includes that stand under conditions on them; without it, such an include counts as
read in no build, but as maybe read for what a file brings to another.)
Writes <folder>/<prefix>_<n>.cpp for each group (only when its text changes) and prints
"unity <file>" for each of them, "member <source>" for each source they compile (the others
compile alone) and "depends <file>" for every file the grouping read.
"""

import argparse
import functools
import json
import os
import re
import subprocess
import sys

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
USING_DECLARATION = re.compile(
    r"\busing\s+(?:typename\s+)?((?:[A-Za-z_][A-Za-z0-9_]*)?(?:::[A-Za-z_][A-Za-z0-9_]*)+)\s*;")
NAMESPACE_ALIAS = re.compile(r"\bnamespace\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([A-Za-z0-9_:]+)")
PRAGMA = re.compile(r"^\s*#\s*pragma\b(?!\s+once\b)", re.MULTILINE)
CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)$")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)")
# The build's own configuration macros, which it gives on the command line (the handheld
# build's NX_BUILD_PDA, the sanitizer builds' TOVALO_ASAN and TOVALO_TSAN): a condition on them
# alone means the same wherever it stands, so a file may include headers under one.
CONFIGURATION_MACROS = {"NX_BUILD_PDA", "TOVALO_ASAN", "TOVALO_TSAN"}
# How each conditional directive changes the depth of conditions.
OPENS = {"if": 1, "ifdef": 1, "ifndef": 1, "endif": -1}
MACRO = re.compile(r"^\s*#\s*(define|undef)\b", re.MULTILINE)
SPECIALISATION = re.compile(r"\btemplate\s*<\s*>")
GENERIC = re.compile(r"[(,]\s*(?:const\s+)?auto\b")
# The pieces of C++ text that can hold an identifier's letters without naming it, and the
# identifiers; numbers are read whole so that a digit separator is not taken for a quote. A name
# after "a::", "T<U>::", "a." or "f()." is a member of a namespace, class or object, which
# unqualified lookup does not look up ("a > ::Name" names the global one; "...Name" and
# "->Name", which also comes before a trailing return type, are taken as unqualified).
LEXEME = re.compile(r"""
    (?P<raw>\b(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)")
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<character>'(?:\\.|[^'\\\n])*')
  | (?:(?<=[A-Za-z0-9_>])::|(?<!\.)\.(?!\.))\s*(?:/\*.*?\*/\s*)*(?P<member>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<identifier>[A-Za-z_][A-Za-z0-9_]*)
""", re.DOTALL | re.VERBOSE)

# Names that the standard library and the test framework call unqualified on a user's type, so
# that argument-dependent lookup finds a file-level definition without the calling code naming it.
CUSTOMISATION_POINTS = {
    "PrintTo", "swap", "begin", "end", "cbegin", "cend", "rbegin", "rend", "size", "ssize",
    "empty", "data", "get", "iter_swap", "iter_move", "AbslHashValue", "AbslStringify",
}

# Kinds of tags that put a name into the scope where they stand.
NAME_KINDS = {
    "function", "prototype", "variable", "externvar", "class", "struct", "union", "enum",
    "typedef", "namespace", "name", "alias",
}
FUNCTION_KINDS = {"function", "prototype"}
# Words of an operator's parameters that name no type of their own.
NOT_TYPES = {"const", "volatile", "signed", "unsigned", "int", "char", "bool", "short", "long",
             "float", "double", "void", "auto", "std", "typename", "struct", "class"}


def code_tokens(text):
    """The identifiers of C++ code, without those in its comments and literals, and of those
    the ones unqualified lookup looks up (all but members named as such). A declaration
    elsewhere in the translation unit can give a name another meaning only where it is looked
    up so (argument-dependent lookup, too, needs an unqualified call)."""
    names, free = set(), set()
    for match in LEXEME.finditer(text):
        if match.lastgroup == "identifier":
            free.add(match.group("identifier"))
        elif match.lastgroup == "member":
            names.add(match.group("member"))
    return names | free, free


def without_comments(text):
    """The text with each comment replaced by its line breaks; literals stay as they are."""
    return LEXEME.sub(lambda match: "\n" * match.group().count("\n")
                      if match.lastgroup == "comment" else match.group(), text)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# universal-ctags (--ctags; Debian installs it as ctags-universal, and "ctags" may be another one).
CTAGS = "ctags-universal"


def tags_of(paths):
    """ctags' tags of the files, by file."""
    tags = {path: [] for path in paths}
    if not paths:
        return tags
    command = [CTAGS, "--output-format=json", "--language-force=C++", "--kinds-C++=+pxANU",
               "--extras=+r", "--fields=+KsSzZeEn", "--fields-C++=+{template}", "-f", "-"]
    result = subprocess.run(command + sorted(paths), check=True, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag" and tag.get("path") in tags:
            tags[tag["path"]].append(tag)
    return tags


def at_file_level(tag):
    return tag.get("scopeKind") in (None, "namespace")


def is_operator(name):
    return name.startswith("operator") and IDENTIFIER.fullmatch(name) is None


def operand_types(signature):
    """The names of the types in a parameter list, without the parameters' own names."""
    names = set()
    for parameter in signature.strip("()").split(","):
        words = IDENTIFIER.findall(parameter.split("=")[0])
        if len(words) > 1 and not parameter.rstrip().endswith(("&", "*", ">")):
            words = words[:-1]
        names |= set(words)
    return names - NOT_TYPES


def using_key(tag):
    """What a using-declaration names (a::b for "using a::b;")."""
    declared = USING_DECLARATION.search(tag.get("pattern", ""))
    return declared.group(1) if declared else None


# The pieces of a condition on configuration macros.
CONDITION_TOKEN = re.compile(r"\s*(defined\b|[A-Za-z_][A-Za-z0-9_]*|&&|\|\||!(?!=)|[()01])")


def condition(kind, text):
    """A condition of #if, #ifdef or #ifndef as Python over the set <d> of the configuration
    macros a build defines (each as 1), or None when it tests anything else."""
    if kind in ("ifdef", "ifndef"):
        name = text.strip()
        if name not in CONFIGURATION_MACROS:
            return None
        return f"({'' if kind == 'ifdef' else 'not '}{name!r} in d)"
    parts = []
    position = 0
    text = text.strip()
    while position < len(text):
        token = CONDITION_TOKEN.match(text, position)
        if token is None:
            return None
        position = token.end()
        word = token.group(1)
        if word in CONFIGURATION_MACROS:
            parts.append(f"({word!r} in d)")
        elif word in ("defined", "(", ")", "0", "1"):
            parts.append({"defined": ""}.get(word, word))
        elif word in ("&&", "||", "!"):
            parts.append({"&&": " and ", "||": " or ", "!": " not "}[word])
        else:
            return None
    return "".join(parts) or None


@functools.lru_cache(maxsize=None)
def compiled(expression):
    """A condition() expression compiled, or None when it cannot be (nested too deep)."""
    try:
        return compile(expression, "<condition>", "eval")
    except (SyntaxError, RecursionError, MemoryError):
        return None


def holds(conditions, defined):
    """Whether all <conditions> hold in a build that defines the configuration macros <defined>
    (False when one cannot be told)."""
    # condition() builds the expressions of nothing but "('MACRO' in d)", 0, 1, parentheses,
    # "not", "and" and "or".
    for expression in conditions:
        code = compiled(expression) if expression is not None else None
        if code is None or not eval(code, {"__builtins__": {}}, {"d": defined}):
            return False
    return True


def includes_of(text):
    """(name, conditions) for each include of C++ text: the conditions of the preprocessor it
    stands under (an include guard is none), each as condition() gives it."""
    result = []
    # Per open conditional: None for an include guard, else the branches so far (the last one
    # the current branch).
    stack = []
    lines = without_comments(text).splitlines()
    for number, line in enumerate(lines):
        directive = CONDITIONAL.match(line)
        include = INCLUDE.match(line)
        kind = directive.group(1) if directive else None
        if kind in ("if", "ifdef", "ifndef"):
            following = next((other for other in lines[number + 1:] if other.strip()), "")
            define = DEFINE.match(following)
            guard = (kind == "ifndef" and not stack and define is not None and
                     define.group(1) == directive.group(2).strip())
            stack.append(None if guard else [condition(kind, directive.group(2))])
        elif kind == "endif" and stack:
            stack.pop()
        elif kind in ("elif", "else") and stack:
            branches = stack[-1] or [None]
            taken = " or ".join(f"({b})" for b in branches) if None not in branches else None
            this = condition("if", directive.group(2)) if kind == "elif" else "1"
            stack[-1] = branches + [f"not ({taken}) and ({this})"
                                    if taken is not None and this is not None else None]
        elif include:
            result.append((include.group(2), [branches[-1] for branches in stack if branches]))
    return result


def function_key(tag):
    """A function's scope, name, return type and parameters, as a declaration writes them."""
    return (tag.get("scope", ""), tag.get("name", ""), tag.get("typeref", ""),
            tag.get("signature", ""))


def where(tag):
    """A tag's scope, its anonymous namespaces named alike (each file's is the same one in a
    group)."""
    return re.sub(r"__anon[0-9a-f]+", "(anonymous)", tag.get("scope", ""))


def typedef_key(tag):
    """What a type alias at file level declares, written on one line ("using Lines =
    std::vector<std::string>;"): the same declaration in the same scope of two files names the
    same type (a name in it that either file declares for itself keeps them apart anyway)."""
    pattern = tag.get("pattern", "")
    if not (pattern.startswith("/^") and pattern.endswith(";$/")):
        return None
    return f"{where(tag)}: " + " ".join(pattern[2:-2].split())


def resolve(root, path, name):
    for folder in (os.path.dirname(path), root):
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


class Headers:
    """The project headers the sources include, directly or not: their tokens, the functions
    and macros they declare at namespace level, and the names each namespace holds."""

    def __init__(self, root, configurations=()):
        self.root = root
        # The configuration macros of each build the files are compiled in.
        self.configurations = [frozenset(defined) for defined in configurations]
        self.tokens = {}
        self.includes = {}
        self.declared = {}
        self.template_tokens = {}
        self.using = {}
        self.members = {}
        # Per header, the functions it declares at namespace level (function_key()).
        self.functions = {}

    def _included(self, path, text):
        """The project headers <text> includes, each with the conditions it stands under."""
        return [(found, conditions) for found, conditions in
                ((resolve(self.root, path, name), conditions)
                 for name, conditions in includes_of(text)) if found]

    def closure(self, path, text):
        """The project headers a file may read, and those it reads in every build of
        <self.configurations> (an include under a condition that cannot be told is read in
        none)."""
        included = self._included(path, text)
        builds = [self._closure(included, lambda conditions, defined=defined:
                                holds(conditions, defined))
                  for defined in self.configurations]
        every = set.intersection(*builds) if builds else \
            self._closure(included, lambda conditions: not conditions)
        return frozenset(self._closure(included, lambda conditions: True)), frozenset(every)

    def _closure(self, included, reads):
        """The headers read from <included> where an include is read if reads(its
        conditions)."""
        seen = set()
        pending = list(included)
        while pending:
            header, conditions = pending.pop()
            if header in seen or not reads(conditions):
                continue
            seen.add(header)
            if header not in self.tokens:
                header_text = read(header)
                self.tokens[header] = set(IDENTIFIER.findall(header_text))
                self.includes[header] = self._included(header, header_text)
            pending.extend(self.includes[header])
        return seen

    def learn_declarations(self):
        for header, tags in tags_of(list(self.tokens)).items():
            declared = set()
            self.using[header] = {}
            self.template_tokens[header] = self._template_tokens(header, tags)
            for tag in tags:
                kind, name = tag.get("kind"), tag.get("name", "")
                if kind == "macro":
                    declared.add(name)
                elif at_file_level(tag) and is_operator(name):
                    # An operator is picked by its operands' types: the names they have.
                    declared |= operand_types(tag.get("signature", ""))
                elif at_file_level(tag) and kind == "name":
                    self.using[header][name] = using_key(tag)
                    declared.add(name)
                elif at_file_level(tag) and kind in FUNCTION_KINDS:
                    declared.add(name)
                    self.functions.setdefault(header, set()).add(function_key(tag))
                if tag.get("scopeKind") == "namespace" and kind in NAME_KINDS | {"enumerator"}:
                    self.members.setdefault(tag["scope"], set()).add(name)
            self.declared[header] = declared

    @staticmethod
    def _template_tokens(header, tags):
        """The tokens of the header's templates (generic lambdas and functions with auto
        parameters included): the code whose calls are looked up again where it is used."""
        lines = read(header).splitlines()
        tokens = set()
        for tag in tags:
            first, last = tag.get("line", 0), tag.get("end", tag.get("line", 0))
            body = "\n".join(lines[first - 1:last])
            if "template" in tag or GENERIC.search(tag.get("signature", "")) or GENERIC.search(body):
                tokens |= set(IDENTIFIER.findall(body))
        return tokens

    def union(self, table, headers):
        result = set()
        for header in headers:
            result |= table[header]
        return result


class Source:
    def __init__(self, path, text, tags, headers):
        self.path = path
        self.size = len(text)
        self.own_tokens, self.free_tokens = code_tokens(text)
        self.headers, self.sure_headers = headers.closure(path, text)
        # The include lines, each with whether it stands under a condition.
        self.include_lines = []
        self.conditional = False
        # The names the file declares at file level; a using-declaration is keyed by what it
        # names, so that two files that both bring in the same name agree.
        self.aliases = [name for name, _ in NAMESPACE_ALIAS.findall(text)]
        self.names = {name: None for name in self.aliases}
        # Of those, the ones a qualified name can find as well: members of a named namespace,
        # and enumerators (whose enumeration may stand in one).
        self.scoped = set()
        self.functions = set()
        # Per name of a function at file level, function_key() of each declaration (None when
        # the name also declares anything else).
        self.declarations = {}
        self.directives = set()
        self.alone = bool(MACRO.search(text) or PRAGMA.search(text) or SPECIALISATION.search(text))
        self._read_includes(headers.root, text)
        first_directive = None
        for tag in tags:
            kind, name = tag.get("kind"), tag.get("name", "")
            if kind == "enumerator":
                # Values of an unscoped enumeration stand in the enumeration's own scope.
                self.names[name] = None
                self.scoped.add(name)
            elif kind == "using" and at_file_level(tag):
                self.directives.add(name)
                line = tag.get("line", 0)
                first_directive = line if first_directive is None else min(first_directive, line)
            elif kind == "alias" and at_file_level(tag):
                self._alias(tag)
            elif kind in NAME_KINDS and at_file_level(tag):
                if name.startswith("__anon"):
                    continue
                if IDENTIFIER.fullmatch(name) is None or name in CUSTOMISATION_POINTS or name == "main":
                    self.alone = True
                    continue
                if kind in FUNCTION_KINDS and re.fullmatch(r"[A-Z][A-Z0-9_]*", name) and (
                        kind == "function" or "typeref" not in tag):
                    # A macro of a header invoked at file level (TEST_F(...) { ... },
                    # INSTANTIATE_TEST_SUITE_P(...);): a declaration has a type.
                    continue
                if kind == "namespace":
                    # Reopening a namespace declares nothing by itself; what it declares in it is
                    # tagged in its own right.
                    continue
                key = using_key(tag) if kind == "name" else \
                    typedef_key(tag) if kind == "typedef" else None
                if self.names.get(name, key) != key:
                    key = None
                self.names[name] = key
                scope = tag.get("scope", "__anon").split("::")
                if any(not part.startswith("__anon") for part in scope):
                    self.scoped.add(name)
                if kind in FUNCTION_KINDS:
                    self.functions.add(name)
                if name not in self.declarations or self.declarations[name] is not None:
                    self.declarations[name] = None if kind not in FUNCTION_KINDS else \
                        self.declarations.get(name, set()) | {function_key(tag)}
        # The code between the includes and the first using-directive.
        lines = text.splitlines()
        before = lines[self.include_end:(first_directive or 1) - 1]
        self.before_directive = code_tokens("\n".join(before))[1]

    def _alias(self, tag):
        """A namespace alias at file level (tagged by the namespace it names): keyed by where it
        stands and what it names, since two files may both define the same alias."""
        alias = NAMESPACE_ALIAS.search(tag.get("pattern", ""))
        if alias is None:
            self.alone = True
            return
        name, target = alias.groups()
        key = f"namespace {where(tag)}::{name} = {target}"
        # An alias of the same name in a function as well keeps its name unkeyed.
        self.names[name] = key if self.aliases.count(name) == 1 else None

    def _read_includes(self, root, text):
        """The include lines, which must come before anything but comments and conditions on
        the build's configuration macros."""
        lines = without_comments(text).splitlines()
        last = max((i for i, line in enumerate(lines) if INCLUDE.match(line)), default=-1)
        self.include_end = last + 1
        depth = 0
        for line in lines[:last + 1]:
            match = INCLUDE.match(line)
            conditional = CONDITIONAL.match(line)
            if conditional:
                kind = conditional.group(1)
                if kind not in ("else", "endif") and condition(kind, conditional.group(2)) is None:
                    self.alone = True
                depth += OPENS.get(kind, 0)
                self.include_lines.append((line.strip(), True))
                self.conditional = True
            elif match is None:
                if line.strip():
                    self.alone = True
            else:
                bracket, name = match.groups()
                found = resolve(root, self.path, name) if bracket == '"' else None
                self.include_lines.append((f'#include "{found}"' if found else line.strip(),
                                           depth > 0))
        # A condition that stays open past the includes (one around the whole file) is closed
        # for them; the file's own text closes its own.
        self.include_lines += [("#endif", True)] * max(depth, 0)
        if depth < 0:
            self.alone = True


class Grouping:
    def __init__(self, headers):
        self.headers = headers
        # A configuration macro a header defines after all would make a condition on it depend
        # on what was included before.
        self.redefined = any(CONFIGURATION_MACROS & declared
                             for declared in headers.declared.values())
        # Per file, the functions the headers it reads in every build declare.
        self.known = {}

    def _clashes(self, first, second):
        """Whether what <first> brings could change what <second> means."""
        headers = self.headers
        for name in first.names.keys() & second.own_tokens:
            key = first.names[name]
            if key is not None and second.names.get(name) == key:
                continue
            if name not in first.scoped and name not in second.free_tokens:
                # The other file names it only as a member of something else.
                continue
            if key is not None and self._opened(second, key):
                continue
            if self._declared_for(first, name, second):
                continue
            return True
        if first.functions & headers.union(headers.template_tokens, second.headers):
            return True
        extra = first.headers - second.sure_headers
        for name in headers.union(headers.declared, extra) & second.own_tokens:
            # Only the same using-declaration in the other file makes it the same name.
            keys = {headers.using[header].get(name) for header in extra
                    if name in headers.declared[header]}
            if None in keys or len(keys) != 1 or second.names.get(name) not in keys:
                return True
        for namespace in first.directives:
            members = headers.members.get(namespace, set())
            if members & second.before_directive:
                return True
            if namespace in second.directives:
                continue
            # A member the other file brings in by a using-declaration of its own is the same
            # entity either way.
            if any(second.names.get(name) != f"{namespace}::{name}"
                   for name in members & second.free_tokens):
                return True
        return False

    def _declared_for(self, source, name, other):
        """Whether every declaration of the function <name> in <source> (its definitions of
        functions a header declares) redeclares one of a header <other> reads in every build."""
        declarations = source.declarations.get(name)
        if not declarations:
            return False
        if other.path not in self.known:
            self.known[other.path] = set().union(*(self.headers.functions.get(header, ())
                                                   for header in other.sure_headers))
        return declarations <= self.known[other.path]

    @staticmethod
    def _opened(source, key):
        """Whether <source> finds the entity a using-declaration names (<key>, "ns::Name")
        through a using-directive of its own wherever it names it unqualified."""
        namespace, _, name = key.lstrip(":").rpartition("::")
        return namespace in source.directives and name not in source.before_directive

    def fit(self, a, b):
        if self.redefined and (a.conditional or b.conditional):
            return False
        return not self._clashes(a, b) and not self._clashes(b, a)


def groups(sources, grouping, max_files, max_bytes):
    result = []
    for source in sources:
        if source.alone:
            continue
        for group in result:
            if (len(group) < max_files and sum(s.size for s in group) + source.size <= max_bytes
                    and all(grouping.fit(source, member) for member in group)):
                group.append(source)
                break
        else:
            result.append([source])
    return [group for group in result if len(group) > 1]


def unity_text(group):
    lines = ["// Generated at configure time (cmake/unity_groups.py): the includes of the files",
             "// below, then the files."]
    seen = set()
    for source in group:
        for line, conditional in source.include_lines:
            if conditional:
                lines.append(line)
            elif line not in seen:
                seen.add(line)
                lines.append(line)
    lines += [f'#include "{source.path}"' for source in group]
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    if os.path.isfile(path) and read(path) == text:
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    global CTAGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--ctags", default=CTAGS)
    parser.add_argument("--out", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--max-files", type=int, default=12)
    parser.add_argument("--max-bytes", type=int, default=240000)
    parser.add_argument("--configuration", action="append", default=[],
                        help="the configuration macros one build of the files defines, "
                             "separated by commas (once per build)")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    CTAGS = args.ctags
    root = os.path.abspath(args.root)
    paths = sorted(set(os.path.normpath(os.path.abspath(p)) for p in args.sources
                       if p.endswith((".cpp", ".cc", ".cxx"))))
    tags = tags_of(paths)
    configurations = [set(filter(None, c.split(","))) for c in args.configuration]
    unknown = set().union(*configurations) - CONFIGURATION_MACROS
    if unknown:
        parser.error(f"not a configuration macro: {', '.join(sorted(unknown))}")
    headers = Headers(root, configurations)
    sources = [Source(path, read(path), tags[path], headers) for path in paths]
    headers.learn_declarations()
    os.makedirs(args.out, exist_ok=True)
    for number, group in enumerate(groups(sources, Grouping(headers), args.max_files,
                                          args.max_bytes)):
        unity = os.path.join(args.out, f"{args.name}_{number}.cpp")
        write_if_changed(unity, unity_text(group))
        print(f"unity {unity}")
        for source in group:
            print(f"member {source.path}")
    for path in paths + sorted(headers.tokens):
        print(f"depends {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
