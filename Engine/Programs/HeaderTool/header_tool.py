#!/usr/bin/env python3
"""Header tool of the engine stand-in.

Reads reflected C++ headers (UCLASS, UINTERFACE, USTRUCT, UENUM, UPROPERTY, UFUNCTION,
DECLARE_DYNAMIC_MULTICAST_DELEGATE...) and writes, per header X.h:

  X.generated.h  what GENERATED_BODY() expands to at each line (Super/ThisClass/StaticClass through
                 DECLARE_CLASS, allocation operators, call thunks, the Execute_<Event> dispatchers of
                 interfaces), the StaticEnum<> declarations and CURRENT_FILE_ID;
  X.gen.cpp      the reflection records (classes, structs, enums, delegate signatures, properties with
                 flags, metadata and offsets, functions with call thunks and parameter blocks), the
                 bodies of event functions, and the static registration into the package.

Usage:
  header_tool.py --package /Script/NoxaSDK --base-dir <module dir> --output-dir <dir> header.h...

Standard library only. Errors are reported as "<file>(<line>): error: <text>" and make the tool exit
with status 1.
"""

import argparse
import os
import re
import sys

# -----------------------------------------------------------------------------------------------
# Diagnostics


class HeaderToolError(Exception):
    pass


def error(path, line, text):
    raise HeaderToolError("%s(%d): error: %s" % (path, line, text))


def warning(path, line, text):
    sys.stderr.write("%s(%d): warning: %s\n" % (path, line, text))


# -----------------------------------------------------------------------------------------------
# Tokenizer


class Token(object):
    __slots__ = ("kind", "text", "line", "comment")

    def __init__(self, kind, text, line, comment):
        self.kind = kind  # 'id', 'num', 'str', 'chr', 'punct'
        self.text = text
        self.line = line
        self.comment = comment  # doc comment written just before this token (own lines), or None

    def __repr__(self):
        return "Token(%s,%r,%d)" % (self.kind, self.text, self.line)


STRING_PREFIXES = ("u8R", "uR", "UR", "LR", "R", "u8", "u", "U", "L")


class Include(object):
    def __init__(self, path, line, token_index):
        self.path = path
        self.line = line
        self.token_index = token_index


def tokenize(path, text):
    tokens = []
    includes = []
    i = 0
    n = len(text)
    line = 1
    line_has_token = False  # a token (or directive) appeared earlier on the current line
    pending = []  # comment texts waiting for the next token
    pending_blank = False
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            line_has_token = False
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and i + 1 < n and text[i + 1] == "\n":
            i += 2
            line += 1
            continue
        if text.startswith("//", i):
            end = text.find("\n", i)
            if end < 0:
                end = n
            if not line_has_token and not text.startswith("//~", i):  # "//~" comments are not documentation
                pending.append(("line", text[i:end]))
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                error(path, line, "unterminated comment")
            body = text[i:end + 2]
            if not line_has_token:
                pending.append(("block", body))
            line += body.count("\n")
            i = end + 2
            continue
        if c == "#" and not line_has_token:
            # Preprocessor directive, with continuations.
            start = i
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    line += 1
                    continue
                i += 1
            directive = text[start:i]
            m = re.match(r'#\s*include\s*[<"]([^>"]+)[>"]', directive)
            if m:
                includes.append(Include(m.group(1), line, len(tokens)))
            pending = []
            continue
        comment = None
        if pending:
            comment = pending
            pending = []
        # String literal (with an optional prefix)
        m = re.match(r"(u8R|uR|UR|LR|R|u8|u|U|L)?\"", text[i:i + 4])
        if m:
            prefix = m.group(1) or ""
            j = i + len(prefix) + 1
            if prefix.endswith("R"):
                close = text.find("(", j)
                delim = text[j:close]
                end = text.find(")" + delim + "\"", close)
                if end < 0:
                    error(path, line, "unterminated raw string")
                raw = text[close + 1:end]
                tokens.append(Token("str", raw, line, comment))
                line += text[i:end].count("\n")
                i = end + len(delim) + 2
                line_has_token = True
                continue
            buf = []
            while j < n and text[j] != "\"":
                if text[j] == "\\" and j + 1 < n:
                    buf.append(text[j:j + 2])
                    j += 2
                    continue
                if text[j] == "\n":
                    error(path, line, "unterminated string")
                buf.append(text[j])
                j += 1
            tokens.append(Token("str", unescape("".join(buf)), line, comment))
            i = j + 1
            line_has_token = True
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            tokens.append(Token("chr", text[i:j + 1], line, comment))
            i = j + 1
            line_has_token = True
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            j = i + 1
            while j < n:
                if text[j].isalnum() or text[j] in "._'":
                    j += 1
                elif text[j] in "+-" and text[j - 1] in "eEpP" and not text[i:j].lower().startswith("0x"):
                    j += 1
                elif text[j] in "+-" and text[j - 1] in "pP":
                    j += 1
                else:
                    break
            tokens.append(Token("num", text[i:j], line, comment))
            i = j
            line_has_token = True
            continue
        if c.isalpha() or c == "_":
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            tokens.append(Token("id", text[i:j], line, comment))
            i = j
            line_has_token = True
            continue
        if text.startswith("::", i):
            tokens.append(Token("punct", "::", line, comment))
            i += 2
            line_has_token = True
            continue
        if text.startswith("->", i):
            tokens.append(Token("punct", "->", line, comment))
            i += 2
            line_has_token = True
            continue
        tokens.append(Token("punct", c, line, comment))
        i += 1
        line_has_token = True
    return tokens, includes


SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", "\"": "\"", "'": "'", "0": "\0", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def unescape(s):
    out = []
    i = 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append(SIMPLE_ESCAPES.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def cpp_string(s):
    """A TEXT("...") literal holding s."""
    out = []
    for ch in s:
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\"":
            out.append("\\\"")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif ord(ch) < 32:
            out.append("\\x%02x\"\"" % ord(ch))
        elif ch == "?":
            out.append("\\?")
        else:
            out.append(ch)
    return "TEXT(\"%s\")" % "".join(out)


def format_tooltip(comment):
    """The editor tooltip of a doc comment: markers and leading '*' removed, lines trimmed, blank ends dropped."""
    if not comment:
        return None
    lines = []
    for kind, body in comment:
        if kind == "line":
            text = body[2:]
            while text.startswith("/"):
                text = text[1:]
            lines.append(text.strip())
        else:
            text = body[2:-2]
            while text.startswith("*"):
                text = text[1:]
            for raw in text.split("\n"):
                stripped = raw.strip()
                while stripped.startswith("*"):
                    stripped = stripped[1:]
                lines.append(stripped.strip())
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    if not lines:
        return None
    return "\n".join(lines)


def join_tokens(tokens):
    """C++ text of a token run, with spaces only where two words would otherwise merge."""
    out = ""
    prev = None
    for tok in tokens:
        text = tok.text
        if tok.kind == "str":
            text = "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\""
        if prev is not None:
            word_prev = prev.kind in ("id", "num") or prev.text in (">",)
            word_cur = tok.kind in ("id", "num", "str", "chr")
            if (prev.kind in ("id", "num") and word_cur) or (prev.text == ">" and tok.kind == "id") or (prev.text == "," ) or \
               (prev.text in ("*", "&") and tok.kind == "id"):
                if not (prev.kind == "id" and tok.kind == "str" and prev.text in STRING_PREFIXES):
                    out += " "
            elif word_prev and tok.text in ("=",):
                out += " "
            elif prev.text == "=":
                out += " "
        out += text
        prev = tok
    return out


# -----------------------------------------------------------------------------------------------
# Specifier lists: UCLASS(A, B=C, D=(E, F), meta=(K=V, K2))


class Specifiers(object):
    def __init__(self):
        self.items = []  # (key, value or None or list)
        self.meta = []  # (key, value)

    def has(self, key):
        key = key.lower()
        return any(k.lower() == key for k, _ in self.items)

    def get(self, key):
        key = key.lower()
        for k, v in self.items:
            if k.lower() == key:
                return v
        return None

    def keys(self):
        return [k for k, _ in self.items]


def split_top_level(tokens, sep=",", angle=False):
    parts = []
    cur = []
    depth = 0
    for tok in tokens:
        if tok.kind == "punct" and tok.text in "([{" or (angle and tok.kind == "punct" and tok.text == "<"):
            depth += 1
        elif tok.kind == "punct" and tok.text in ")]}" or (angle and tok.kind == "punct" and tok.text == ">"):
            depth -= 1
        if depth == 0 and tok.kind == "punct" and tok.text == sep:
            parts.append(cur)
            cur = []
        else:
            cur.append(tok)
    if cur or parts:
        parts.append(cur)
    return parts


def spec_value(tokens):
    if len(tokens) == 1 and tokens[0].kind == "str":
        return tokens[0].text
    if tokens and tokens[0].kind == "punct" and tokens[0].text == "(" and tokens[-1].text == ")":
        return [spec_value(p) for p in split_top_level(tokens[1:-1]) if p]
    return "".join(t.text for t in tokens)


def parse_specifiers(path, tokens):
    specs = Specifiers()
    for part in split_top_level(tokens):
        if not part:
            continue
        key = part[0].text
        if len(part) >= 2 and part[1].text == "=":
            value_tokens = part[2:]
            if key.lower() == "meta":
                if not (value_tokens and value_tokens[0].text == "(" and value_tokens[-1].text == ")"):
                    error(path, part[0].line, "meta must be followed by a parenthesised list")
                for meta_part in split_top_level(value_tokens[1:-1]):
                    if not meta_part:
                        continue
                    meta_key = meta_part[0].text
                    if len(meta_part) >= 2 and meta_part[1].text == "=":
                        value = spec_value(meta_part[2:])
                        if isinstance(value, list):
                            value = ", ".join(str(v) for v in value)
                        specs.meta.append((meta_key, value))
                    else:
                        specs.meta.append((meta_key, "true"))
            else:
                specs.items.append((key, spec_value(value_tokens)))
        elif len(part) == 1:
            specs.items.append((key, None))
        else:
            specs.items.append((key, "".join(t.text for t in part[1:])))
    return specs


# -----------------------------------------------------------------------------------------------
# Model


class EnumInfo(object):
    def __init__(self):
        self.name = None
        self.line = 0
        self.specs = None
        self.tooltip = None
        self.cpp_form = "Regular"  # Regular, Namespaced, EnumClass
        self.underlying = None
        self.namespace = None  # for Namespaced: the namespace name
        self.inner_name = None  # for Namespaced: the enum inside it ('Type')
        self.enumerators = []  # (name, specs, tooltip)


class PropertyInfo(object):
    def __init__(self):
        self.name = None
        self.type_text = None
        self.line = 0
        self.specs = None
        self.tooltip = None
        self.access = "public"
        self.bitfield = False
        self.array_dim = None
        self.default_text = None


class ParamInfo(object):
    def __init__(self):
        self.name = None
        self.type_text = None  # as declared
        self.storage = None  # member type in the parameter block
        self.is_ref = False
        self.is_const = False
        self.ref_specifier = False
        self.default_text = None


class FunctionInfo(object):
    def __init__(self):
        self.name = None
        self.line = 0
        self.specs = None
        self.tooltip = None
        self.access = "public"
        self.return_type = None  # declared text or None for void
        self.return_storage = None
        self.params = []
        self.is_static = False
        self.is_virtual = False
        self.is_const = False
        self.owner = None


class ClassInfo(object):
    def __init__(self):
        self.kind = None  # 'class', 'struct', 'interface' (U side), 'iclass' (I side)
        self.name = None
        self.keyword = None
        self.line = 0
        self.specs = None
        self.tooltip = None
        self.bases = []  # names
        self.super_name = None
        self.properties = []
        self.functions = []
        self.generated_lines = []  # (line, legacy)
        self.body_text_tokens = []
        self.declared_names = set()  # identifiers appearing in the body (to spot user declarations)
        self.has_object_initializer_ctor = False
        self.has_destructor = False
        self.interface_pair = None  # U <-> I class
        self.delegates = []


class DelegateInfo(object):
    def __init__(self):
        self.name = None
        self.line = 0
        self.params = []  # ParamInfo
        self.specs = None
        self.tooltip = None
        self.owner = None  # ClassInfo for class-scoped delegates


class HeaderInfo(object):
    def __init__(self, path):
        self.path = path
        self.enums = []
        self.structs = []
        self.classes = []  # includes interface U classes
        self.iclasses = []
        self.delegates = []
        self.includes = []
        self.generated_include = None

    def has_reflection(self):
        return bool(self.enums or self.structs or self.classes or self.delegates)


# -----------------------------------------------------------------------------------------------
# Parser


API_RE = re.compile(r"^[A-Z0-9_]*_API$")
# Object and interface class names (UFoo, AFoo, IFoo) that are not followed by '::' (namespaces).
CLASS_NAME_RE = re.compile(r"\b([UAI][A-Z][A-Za-z0-9_]*[a-z][A-Za-z0-9_]*)\b(?!\s*::)")
TYPE_MACROS = ("UCLASS", "UINTERFACE", "USTRUCT")
GENERATED_MACROS = ("GENERATED_BODY", "GENERATED_USTRUCT_BODY", "GENERATED_UCLASS_BODY", "GENERATED_UINTERFACE_BODY",
                    "GENERATED_IINTERFACE_BODY", "GENERATED_BODY_LEGACY")
DELEGATE_RE = re.compile(r"^DECLARE_DYNAMIC_(MULTICAST_)?(SPARSE_)?DELEGATE(_RetVal)?(_(OneParam|TwoParams|ThreeParams|FourParams|FiveParams|SixParams|SevenParams|EightParams|NineParams))?$")
PARAM_COUNTS = {None: 0, "OneParam": 1, "TwoParams": 2, "ThreeParams": 3, "FourParams": 4, "FiveParams": 5, "SixParams": 6,
                "SevenParams": 7, "EightParams": 8, "NineParams": 9}
SPECIFIER_WORDS = ("virtual", "static", "inline", "FORCEINLINE", "FORCENOINLINE", "explicit", "constexpr", "friend", "UE_NODISCARD")


class Scope(object):
    def __init__(self, kind, name=None, info=None, access="public"):
        self.kind = kind  # 'namespace', 'class', 'other'
        self.name = name
        self.info = info  # ClassInfo for reflected classes
        self.access = access


class Parser(object):
    def __init__(self, path, text):
        self.path = path
        self.tokens, includes = tokenize(path, text)
        self.header = HeaderInfo(path)
        self.header.includes = includes
        self.pos = 0
        self.scopes = [Scope("namespace")]
        self.pending_type = None  # (macro, specs, comment token, line)
        self.pending_delegate_specs = None
        self.interface_names = set()

    # -- token helpers
    def peek(self, offset=0):
        index = self.pos + offset
        return self.tokens[index] if index < len(self.tokens) else None

    def next(self):
        tok = self.peek()
        if tok is None:
            error(self.path, self.tokens[-1].line if self.tokens else 1, "unexpected end of file")
        self.pos += 1
        return tok

    def expect(self, text):
        tok = self.next()
        if tok.text != text:
            error(self.path, tok.line, "expected '%s', found '%s'" % (text, tok.text))
        return tok

    def read_balanced(self, open_text="(", close_text=")"):
        """Reads from an opening token (consumed) to its matching close; returns the tokens inside."""
        self.expect(open_text)
        depth = 1
        inside = []
        while True:
            tok = self.next()
            if tok.kind == "punct" and tok.text == open_text:
                depth += 1
            elif tok.kind == "punct" and tok.text == close_text:
                depth -= 1
                if depth == 0:
                    return inside
            inside.append(tok)

    def read_macro_args(self):
        if self.peek() is None or self.peek().text != "(":
            error(self.path, self.tokens[self.pos - 1].line, "expected '(' after %s" % self.tokens[self.pos - 1].text)
        return self.read_balanced("(", ")")

    def current_class(self):
        for scope in reversed(self.scopes):
            if scope.kind == "class":
                return scope
            if scope.kind == "namespace":
                return None
        return None

    # -- main loop
    def parse(self):
        while self.pos < len(self.tokens):
            tok = self.peek()
            if tok.kind == "id":
                if self.handle_identifier(tok):
                    continue
            elif tok.kind == "punct" and tok.text == "{":
                self.pos += 1
                self.scopes.append(Scope("other"))
                continue
            elif tok.kind == "punct" and tok.text == "}":
                self.pos += 1
                if len(self.scopes) <= 1:
                    error(self.path, tok.line, "unbalanced '}'")
                scope = self.scopes.pop()
                if scope.kind == "class" and scope.info is not None:
                    self.finish_class(scope.info)
                continue
            self.pos += 1
        if self.pending_type:
            error(self.path, self.pending_type[3], "%s is not followed by a class or struct definition" % self.pending_type[0])
        return self.header

    def handle_identifier(self, tok):
        text = tok.text
        if text in TYPE_MACROS:
            self.pos += 1
            args = self.read_macro_args()
            self.pending_type = (text, parse_specifiers(self.path, args), tok, tok.line)
            return True
        if text == "UENUM":
            self.pos += 1
            args = self.read_macro_args()
            self.parse_enum(parse_specifiers(self.path, args), tok)
            return True
        if text == "UPROPERTY":
            self.pos += 1
            args = self.read_macro_args()
            self.parse_property(parse_specifiers(self.path, args), tok)
            return True
        if text == "UFUNCTION":
            self.pos += 1
            args = self.read_macro_args()
            self.parse_function(parse_specifiers(self.path, args), tok)
            return True
        if text == "UDELEGATE":
            self.pos += 1
            args = self.read_macro_args()
            self.pending_delegate_specs = (parse_specifiers(self.path, args), tok)
            return True
        if DELEGATE_RE.match(text):
            self.pos += 1
            self.parse_delegate(tok)
            return True
        if text in GENERATED_MACROS:
            self.pos += 1
            self.read_macro_args()
            scope = self.current_class()
            if scope is None or scope.info is None:
                error(self.path, tok.line, "%s used outside a reflected class or struct" % text)
            legacy = text in ("GENERATED_UCLASS_BODY", "GENERATED_UINTERFACE_BODY", "GENERATED_IINTERFACE_BODY", "GENERATED_BODY_LEGACY")
            scope.info.generated_lines.append((tok.line, legacy))
            if legacy:
                scope.access = "public"
            return True
        if text in ("public", "protected", "private") and self.peek(1) is not None and self.peek(1).text == ":":
            scope = self.scopes[-1]
            if scope.kind == "class":
                scope.access = text
            self.pos += 2
            return True
        if text == "namespace":
            self.pos += 1
            name = None
            while self.peek() is not None and self.peek().text not in ("{", ";", "="):
                name = self.next().text
            if self.peek() is not None and self.peek().text == "{":
                self.pos += 1
                self.scopes.append(Scope("namespace", name))
            return True
        if text == "template":
            self.pos += 1
            if self.peek() is not None and self.peek().text == "<":
                self.skip_angles()
            return True
        if text == "enum":
            # A plain enum: step over 'enum class' so the class branch below does not see it.
            self.pos += 1
            if self.peek() is not None and self.peek().text in ("class", "struct"):
                self.pos += 1
            return True
        if text in ("class", "struct"):
            prev = self.tokens[self.pos - 1] if self.pos > 0 else None
            if prev is not None and prev.text in ("friend", "enum"):
                self.pos += 1
                return True
            return self.try_class_head(tok)
        scope = self.scopes[-1]
        if scope.kind == "class" and scope.info is not None:
            scope.info.declared_names.add(text)
            if text == scope.info.name and self.peek(1) is not None and self.peek(1).text == "(":
                # A constructor: does it take an FObjectInitializer?
                j = self.pos + 2
                while j < len(self.tokens) and self.tokens[j].text != ")":
                    if self.tokens[j].text == "FObjectInitializer":
                        scope.info.has_object_initializer_ctor = True
                    j += 1
            if text == scope.info.name and self.pos > 0 and self.tokens[self.pos - 1].text == "~":
                scope.info.has_destructor = True
        self.pos += 1
        return True

    def skip_angles(self):
        depth = 0
        while True:
            tok = self.next()
            if tok.text == "<":
                depth += 1
            elif tok.text == ">":
                depth -= 1
                if depth == 0:
                    return
            elif tok.text in (";", "{"):
                error(self.path, tok.line, "unbalanced template argument list")

    # -- classes
    def try_class_head(self, keyword_tok):
        start = self.pos
        self.pos += 1
        # attributes and export macros
        while True:
            tok = self.peek()
            if tok is None:
                self.pos = start + 1
                return True
            if tok.kind == "punct" and tok.text == "[" and self.peek(1) is not None and self.peek(1).text == "[":
                depth = 0
                while True:
                    t = self.next()
                    if t.text == "[":
                        depth += 1
                    elif t.text == "]":
                        depth -= 1
                        if depth == 0:
                            break
                continue
            if tok.kind == "id" and (API_RE.match(tok.text) or tok.text in ("alignas", "UE_DEPRECATED", "DEPRECATED")):
                self.pos += 1
                if self.peek() is not None and self.peek().text == "(":
                    self.read_balanced("(", ")")
                continue
            break
        name_tok = self.peek()
        if name_tok is None or name_tok.kind != "id":
            self.pos = start + 1
            return True
        name = name_tok.text
        self.pos += 1
        while self.peek() is not None and self.peek().text == "::":
            self.pos += 1
            name = self.next().text
        if self.peek() is not None and self.peek().text == "<":
            # template specialisation: not reflected
            self.skip_angles()
        if self.peek() is not None and self.peek().text == "final":
            self.pos += 1
        nxt = self.peek()
        if nxt is None or nxt.text not in ("{", ":"):
            self.pos = start + 1
            return True
        bases = []
        if nxt.text == ":":
            self.pos += 1
            base_tokens = []
            while self.peek() is not None and self.peek().text != "{":
                base_tokens.append(self.next())
            for part in split_top_level(base_tokens, angle=True):
                words = [t for t in part if t.text not in ("public", "protected", "private", "virtual")]
                if not words:
                    continue
                bases.append(join_tokens(words))
        self.expect("{")
        info = None
        if self.pending_type is not None:
            macro, specs, macro_tok, macro_line = self.pending_type
            self.pending_type = None
            info = ClassInfo()
            info.kind = {"UCLASS": "class", "UINTERFACE": "interface", "USTRUCT": "struct"}[macro]
            info.specs = specs
            info.tooltip = format_tooltip(macro_tok.comment) or format_tooltip(keyword_tok.comment)
            if macro == "USTRUCT":
                self.header.structs.append(info)
            else:
                self.header.classes.append(info)
                if macro == "UINTERFACE":
                    self.interface_names.add(name)
        elif name.startswith("I") and ("U" + name[1:]) in self.interface_names:
            info = ClassInfo()
            info.kind = "iclass"
            info.specs = Specifiers()
            self.header.iclasses.append(info)
        if info is not None:
            info.name = name
            info.keyword = keyword_tok.text
            info.line = name_tok.line
            info.bases = bases
            info.super_name = bases[0] if bases else None
        default_access = "private" if keyword_tok.text == "class" else "public"
        self.scopes.append(Scope("class", name, info, default_access))
        return True

    def finish_class(self, info):
        if not info.generated_lines:
            error(self.path, info.line, "%s has no GENERATED_BODY()" % info.name)
        if info.kind in ("class", "interface") and not info.super_name:
            error(self.path, info.line, "class %s must derive from UObject or one of its subclasses" % info.name)

    # -- enums
    def parse_enum(self, specs, macro_tok):
        info = EnumInfo()
        info.specs = specs
        info.tooltip = format_tooltip(macro_tok.comment)
        tok = self.next()
        if tok.text == "namespace":
            info.cpp_form = "Namespaced"
            info.namespace = self.next().text
            self.expect("{")
            tok = self.next()
            if tok.text != "enum":
                error(self.path, tok.line, "expected an enum inside namespace %s" % info.namespace)
            info.name = info.namespace
            info.inner_name = self.next().text
            self.read_enum_body(info)
            self.expect("}")
        else:
            if tok.text != "enum":
                error(self.path, tok.line, "UENUM must be followed by an enum")
            info.tooltip = info.tooltip or format_tooltip(tok.comment)
            if self.peek().text in ("class", "struct"):
                self.pos += 1
                info.cpp_form = "EnumClass"
            name_tok = self.next()
            info.name = name_tok.text
            info.line = name_tok.line
            self.read_enum_body(info)
        if not info.line:
            info.line = macro_tok.line
        self.header.enums.append(info)

    def read_enum_body(self, info):
        if self.peek().text == ":":
            self.pos += 1
            underlying = []
            while self.peek().text != "{":
                underlying.append(self.next())
            info.underlying = join_tokens(underlying)
        body = self.read_balanced("{", "}")
        if self.peek() is not None and self.peek().text == ";":
            self.pos += 1
        for part in split_top_level(body):
            if not part:
                continue
            name_tok = part[0]
            if name_tok.kind != "id":
                error(self.path, name_tok.line, "unexpected '%s' in enum %s" % (name_tok.text, info.name))
            specs = Specifiers()
            rest = part[1:]
            k = 0
            while k < len(rest):
                if rest[k].text == "UMETA" and k + 1 < len(rest) and rest[k + 1].text == "(":
                    depth = 0
                    j = k + 1
                    inner = []
                    while j < len(rest):
                        if rest[j].text == "(":
                            depth += 1
                            if depth == 1:
                                j += 1
                                continue
                        elif rest[j].text == ")":
                            depth -= 1
                            if depth == 0:
                                break
                        inner.append(rest[j])
                        j += 1
                    specs = parse_specifiers(self.path, inner)
                    k = j + 1
                else:
                    k += 1
            info.enumerators.append((name_tok.text, specs, format_tooltip(name_tok.comment)))

    # -- properties
    def parse_property(self, specs, macro_tok):
        scope = self.current_class()
        if scope is None or scope.info is None:
            error(self.path, macro_tok.line, "UPROPERTY outside a reflected class or struct")
        decl = []
        depth = 0
        while True:
            tok = self.next()
            if tok.kind == "punct" and tok.text in "([{":
                depth += 1
            elif tok.kind == "punct" and tok.text in ")]}":
                depth -= 1
            if depth == 0 and tok.text == ";":
                break
            decl.append(tok)
        if not decl:
            error(self.path, macro_tok.line, "UPROPERTY without a declaration")
        prop = PropertyInfo()
        prop.specs = specs
        prop.line = decl[0].line
        prop.access = scope.access
        prop.tooltip = format_tooltip(macro_tok.comment) or format_tooltip(decl[0].comment)
        # initializer
        declarator = decl
        angle = 0
        paren = 0
        for index, tok in enumerate(decl):
            if tok.text == "<":
                angle += 1
            elif tok.text == ">":
                angle -= 1
            elif tok.text in "([":
                paren += 1
            elif tok.text in ")]":
                paren -= 1
            elif paren == 0 and angle <= 0 and tok.text == "=":
                declarator = decl[:index]
                prop.default_text = join_tokens(decl[index + 1:])
                break
            elif paren == 0 and angle <= 0 and tok.text == "{" and index > 0:
                declarator = decl[:index]
                prop.default_text = join_tokens(decl[index:])
                break
        # bitfield
        for index, tok in enumerate(declarator):
            if tok.text == ":" and index > 0:
                prop.bitfield = True
                declarator = declarator[:index]
                break
        # C array
        if declarator and declarator[-1].text == "]":
            open_index = max(i for i, t in enumerate(declarator) if t.text == "[")
            prop.array_dim = join_tokens(declarator[open_index + 1:-1])
            declarator = declarator[:open_index]
        words = [t for t in declarator if t.text not in ("mutable",)]
        if len(words) < 2 or words[-1].kind != "id":
            error(self.path, prop.line, "cannot read the UPROPERTY declaration '%s'" % join_tokens(decl))
        prop.name = words[-1].text
        prop.type_text = strip_elaborated(join_tokens(words[:-1]))
        scope.info.properties.append(prop)
        scope.info.declared_names.add(prop.name)

    # -- functions
    def parse_function(self, specs, macro_tok):
        scope = self.current_class()
        if scope is None or scope.info is None:
            error(self.path, macro_tok.line, "UFUNCTION outside a reflected class")
        decl = []
        depth = 0
        while True:
            tok = self.next()
            if depth == 0 and tok.text == ";":
                break
            if depth == 0 and tok.text == "{" and any(t.text == ")" for t in decl):
                self.pos -= 1
                self.read_balanced("{", "}")
                if self.peek() is not None and self.peek().text == ";":
                    self.pos += 1
                break
            if depth == 0 and tok.text == "PURE_VIRTUAL":
                self.read_balanced("(", ")")
                if self.peek() is not None and self.peek().text == ";":
                    self.pos += 1
                break
            if tok.text in ("(", "["):
                depth += 1
            elif tok.text in (")", "]"):
                depth -= 1
            decl.append(tok)
        func = FunctionInfo()
        func.specs = specs
        func.line = decl[0].line if decl else macro_tok.line
        func.access = scope.access
        func.tooltip = format_tooltip(macro_tok.comment) or (format_tooltip(decl[0].comment) if decl else None)
        func.owner = scope.info
        # the parameter list: the first '(' at depth 0 that follows the function name
        open_index = None
        for index, tok in enumerate(decl):
            if tok.text == "(" and index > 0 and decl[index - 1].kind == "id" and decl[index - 1].text not in ("UE_DEPRECATED", "alignas"):
                open_index = index
                break
        if open_index is None:
            error(self.path, func.line, "cannot read the UFUNCTION declaration")
        depth = 0
        close_index = None
        for index in range(open_index, len(decl)):
            if decl[index].text == "(":
                depth += 1
            elif decl[index].text == ")":
                depth -= 1
                if depth == 0:
                    close_index = index
                    break
        func.name = decl[open_index - 1].text
        prefix = decl[:open_index - 1]
        words = []
        skip = 0
        for index, tok in enumerate(prefix):
            if skip:
                skip -= 1
                continue
            if tok.text in SPECIFIER_WORDS or API_RE.match(tok.text):
                if tok.text == "static":
                    func.is_static = True
                if tok.text == "virtual":
                    func.is_virtual = True
                continue
            if tok.text == "[" and index + 1 < len(prefix) and prefix[index + 1].text == "[":
                end = index
                while end < len(prefix) and not (prefix[end].text == "]" and end + 1 < len(prefix) and prefix[end + 1].text == "]"):
                    end += 1
                skip = end + 1 - index
                continue
            words.append(tok)
        return_text = strip_elaborated(join_tokens(words))
        if return_text not in ("void", ""):
            func.return_type = return_text
            func.return_storage = storage_type(return_text)
        trailing = [t.text for t in decl[close_index + 1:]]
        func.is_const = "const" in trailing
        for part in split_top_level(decl[open_index + 1:close_index], angle=True):
            if not part or (len(part) == 1 and part[0].text == "void"):
                continue
            func.params.append(self.parse_param(part, func.line))
        scope.info.functions.append(func)
        scope.info.declared_names.add(func.name)

    def parse_param(self, part, line):
        param = ParamInfo()
        tokens = list(part)
        # UPARAM(...)
        while tokens and tokens[0].text == "UPARAM":
            depth = 0
            j = 1
            inner = []
            while j < len(tokens):
                if tokens[j].text == "(":
                    depth += 1
                    if depth == 1:
                        j += 1
                        continue
                elif tokens[j].text == ")":
                    depth -= 1
                    if depth == 0:
                        break
                inner.append(tokens[j])
                j += 1
            uparam = parse_specifiers(self.path, inner)
            if uparam.has("ref"):
                param.ref_specifier = True
            tokens = tokens[j + 1:]
        for index, tok in enumerate(tokens):
            if tok.text == "=":
                param.default_text = join_tokens(tokens[index + 1:])
                tokens = tokens[:index]
                break
        if len(tokens) < 2 or tokens[-1].kind != "id":
            error(self.path, line, "every parameter of a UFUNCTION needs a name ('%s')" % join_tokens(part))
        param.name = tokens[-1].text
        param.type_text = strip_elaborated(join_tokens(tokens[:-1]))
        param.is_ref = param.type_text.endswith("&")
        param.is_const = param.type_text.startswith("const ")
        param.storage = storage_type(param.type_text)
        return param

    # -- delegates
    def parse_delegate(self, macro_tok):
        m = DELEGATE_RE.match(macro_tok.text)
        multicast = bool(m.group(1))
        if not multicast or m.group(2) or m.group(3):
            error(self.path, macro_tok.line, "%s is not supported by the stand-in (dynamic multicast delegates only)" % macro_tok.text)
        expected = PARAM_COUNTS[m.group(5)]
        args = split_top_level(self.read_macro_args(), angle=True)
        if len(args) != 1 + 2 * expected:
            error(self.path, macro_tok.line, "%s expects %d arguments" % (macro_tok.text, 1 + 2 * expected))
        info = DelegateInfo()
        info.name = join_tokens(args[0])
        info.line = macro_tok.line
        if self.pending_delegate_specs is not None:
            info.specs, udelegate_tok = self.pending_delegate_specs
            info.tooltip = format_tooltip(udelegate_tok.comment)
            self.pending_delegate_specs = None
        else:
            info.specs = Specifiers()
        info.tooltip = info.tooltip or format_tooltip(macro_tok.comment)
        for index in range(expected):
            param = ParamInfo()
            param.type_text = strip_elaborated(join_tokens(args[1 + 2 * index]))
            param.name = join_tokens(args[2 + 2 * index])
            param.is_ref = param.type_text.endswith("&")
            param.is_const = param.type_text.startswith("const ")
            param.storage = storage_type(param.type_text)
            info.params.append(param)
        if not info.name.startswith("F"):
            error(self.path, macro_tok.line, "delegate type names must start with F ('%s')" % info.name)
        scope = self.current_class()
        if scope is not None and scope.info is not None:
            info.owner = scope.info
            scope.info.delegates.append(info)
        elif scope is not None:
            error(self.path, macro_tok.line, "dynamic delegates cannot be declared inside a class that is not reflected")
        self.header.delegates.append(info)
        if self.peek() is not None and self.peek().text == ";":
            self.pos += 1


def strip_elaborated(type_text):
    return re.sub(r"\b(class|struct|enum)\s+", "", type_text).strip()


def storage_type(type_text):
    """The type of a parameter-block member for a parameter declared as type_text."""
    t = type_text.strip()
    is_ref = t.endswith("&")
    if is_ref:
        t = t[:-1].strip()
    if "*" not in t and t.startswith("const "):
        t = t[len("const "):].strip()
    if t.endswith("const") and "*" in t:
        t = t[:-len("const")].strip()
    return t


# -----------------------------------------------------------------------------------------------
# Specifier -> flag tables

PROPERTY_FLAG_SPECIFIERS = {
    "editanywhere": ["CPF_Edit"],
    "editdefaultsonly": ["CPF_Edit", "CPF_DisableEditOnInstance"],
    "editinstanceonly": ["CPF_Edit", "CPF_DisableEditOnTemplate"],
    "visibleanywhere": ["CPF_Edit", "CPF_EditConst"],
    "visibledefaultsonly": ["CPF_Edit", "CPF_EditConst", "CPF_DisableEditOnInstance"],
    "visibleinstanceonly": ["CPF_Edit", "CPF_EditConst", "CPF_DisableEditOnTemplate"],
    "blueprintreadwrite": ["CPF_BlueprintVisible"],
    "blueprintreadonly": ["CPF_BlueprintVisible", "CPF_BlueprintReadOnly"],
    "blueprintassignable": ["CPF_BlueprintAssignable"],
    "blueprintcallable": ["CPF_BlueprintCallable"],
    "blueprintauthorityonly": ["CPF_BlueprintAuthorityOnly"],
    "transient": ["CPF_Transient"],
    "duplicatetransient": ["CPF_DuplicateTransient"],
    "textexporttransient": ["CPF_TextExportTransient"],
    "nonpieduplicatetransient": ["CPF_NonPIEDuplicateTransient"],
    "config": ["CPF_Config"],
    "globalconfig": ["CPF_Config", "CPF_GlobalConfig"],
    "savegame": ["CPF_SaveGame"],
    "export": ["CPF_ExportObject"],
    "instanced": ["CPF_PersistentInstance", "CPF_ExportObject", "CPF_InstancedReference"],
    "noclear": ["CPF_NoClear"],
    "editfixedsize": ["CPF_EditFixedSize"],
    "simpledisplay": ["CPF_SimpleDisplay"],
    "advanceddisplay": ["CPF_AdvancedDisplay"],
    "interp": ["CPF_Edit", "CPF_BlueprintVisible", "CPF_Interp"],
    "nontransactional": ["CPF_NonTransactional"],
    "assetregistrysearchable": ["CPF_AssetRegistrySearchable"],
    "skipserialization": ["CPF_SkipSerialization"],
    "replicated": ["CPF_Net"],
    "replicatedusing": ["CPF_Net", "CPF_RepNotify"],
    "notreplicated": ["CPF_RepSkip"],
    "repretry": [],
    "localized": [],
    "exposeonspawn": ["CPF_ExposeOnSpawn"],
}
PROPERTY_META_SPECIFIERS = {"category": "Category", "blueprintgetter": "BlueprintGetter", "blueprintsetter": "BlueprintSetter",
                            "replicatedusing": "RepNotifyFunc"}

FUNCTION_FLAG_SPECIFIERS = {
    "blueprintcallable": ["FUNC_BlueprintCallable"],
    "blueprintpure": ["FUNC_BlueprintCallable", "FUNC_BlueprintPure"],
    "blueprintauthorityonly": ["FUNC_BlueprintAuthorityOnly"],
    "blueprintcosmetic": ["FUNC_BlueprintCosmetic"],
    "exec": ["FUNC_Exec"],
    "server": ["FUNC_Net", "FUNC_NetServer"],
    "client": ["FUNC_Net", "FUNC_NetClient"],
    "netmulticast": ["FUNC_Net", "FUNC_NetMulticast"],
    "reliable": ["FUNC_NetReliable"],
    "unreliable": [],
    "withvalidation": ["FUNC_NetValidate"],
    "callineditor": [],
    "sealedevent": [],
    "blueprintnativeevent": [],
    "blueprintimplementableevent": [],
    "blueprintinternaluseonly": [],
    "category": [],
    "customthunk": [],
    "blueprintguard": [],
    "serviceresponse": [],
    "servicerequest": [],
}

CLASS_FLAG_SPECIFIERS = {
    "abstract": ["CLASS_Abstract"],
    "transient": ["CLASS_Transient"],
    "minimalapi": ["CLASS_MinimalAPI"],
    "notplaceable": ["CLASS_NotPlaceable"],
    "editinlinenew": ["CLASS_EditInlineNew"],
    "defaulttoinstanced": ["CLASS_DefaultToInstanced"],
    "const": ["CLASS_Const"],
    "deprecated": ["CLASS_Deprecated"],
    "hidedropdown": ["CLASS_HideDropDown"],
    "collapsecategories": ["CLASS_CollapseCategories"],
    "perobjectconfig": ["CLASS_PerObjectConfig"],
    "defaultconfig": ["CLASS_DefaultConfig"],
    "globaluserconfig": ["CLASS_GlobalUserConfig"],
    "projectuserconfig": ["CLASS_ProjectUserConfig"],
    "optional": ["CLASS_Optional"],
}


def as_text(value):
    if value is None:
        return "true"
    if isinstance(value, list):
        return " ".join(str(v) for v in value)
    return str(value)


# -----------------------------------------------------------------------------------------------
# Code generation


class Generator(object):
    def __init__(self, package, base_dir, output_dir, headers):
        self.package = package
        self.base_dir = base_dir
        self.output_dir = output_dir
        self.headers = headers  # HeaderInfo list
        self.package_short = package.rstrip("/").split("/")[-1]
        self.package_id = re.sub(r"\W", "_", self.package_short)
        self.interfaces = {}  # U name -> ClassInfo (U side)
        self.iclasses = {}  # I name -> ClassInfo
        self.structs = {}
        self.enums = {}
        for header in headers:
            for info in header.classes:
                if info.kind == "interface":
                    self.interfaces[info.name] = info
            for info in header.iclasses:
                self.iclasses[info.name] = info
            for info in header.structs:
                self.structs[info.name] = info
            for info in header.enums:
                self.enums[info.name] = info
        for name, iclass in self.iclasses.items():
            uclass = self.interfaces.get("U" + name[1:])
            if uclass is not None:
                uclass.interface_pair = iclass
                iclass.interface_pair = uclass

    # -- paths and ids
    def relative_path(self, header):
        rel = os.path.relpath(header.path, self.base_dir)
        if rel.startswith(".."):
            rel = header.path
        return rel.replace(os.sep, "/")

    def include_path(self, header):
        rel = self.relative_path(header)
        for prefix in ("Public/", "Private/", "Classes/"):
            if rel.startswith(prefix):
                return rel[len(prefix):]
        return rel

    def file_id(self, header):
        return "FID_" + self.package_id + "_" + re.sub(r"\W", "_", self.relative_path(header))

    @staticmethod
    def stem(header):
        return os.path.splitext(os.path.basename(header.path))[0]

    # -- checks that the engine's header tool makes
    def validate(self, header):
        if not header.has_reflection():
            return
        stem = self.stem(header)
        generated = [inc for inc in header.includes if os.path.basename(inc.path) == stem + ".generated.h"]
        if not generated:
            error(header.path, 1, "the header declares reflected types but does not #include \"%s.generated.h\"" % stem)
        last = generated[-1]
        later = [inc for inc in header.includes if inc.line > last.line]
        if later:
            error(header.path, later[0].line,
                  "#include found after .generated.h file - the .generated.h file should always be the last #include in a header")
        for info in header.classes + header.structs:
            for prop in info.properties:
                if prop.access == "private" and not any(k.lower() == "allowprivateaccess" for k, _ in prop.specs.meta):
                    for key in ("BlueprintReadWrite", "BlueprintReadOnly"):
                        if prop.specs.has(key):
                            error(header.path, prop.line, "%s should not be used on private members" % key)
            if info.kind == "iclass":
                continue
            for func in info.functions:
                if func.specs.has("BlueprintNativeEvent") and func.specs.has("BlueprintImplementableEvent"):
                    error(header.path, func.line, "a function cannot be both BlueprintNativeEvent and BlueprintImplementableEvent")

    # -- helpers
    def metadata_list(self, pairs):
        if not pairs:
            return "{}"
        return "{" + ", ".join("{%s, %s}" % (cpp_string(k), cpp_string(v)) for k, v in pairs) + "}"

    def common_meta(self, header, tooltip, specs, extra=None, with_paths=True):
        pairs = []
        if extra:
            pairs.extend(extra)
        if with_paths:
            pairs.append(("ModuleRelativePath", self.relative_path(header)))
        if tooltip:
            pairs.append(("ToolTip", tooltip))
        if specs is not None:
            for key, value in specs.meta:
                pairs = [p for p in pairs if p[0].lower() != key.lower()]
                pairs.append((key, value))
        return pairs

    def property_flags(self, header, prop, extra=()):
        flags = list(extra)
        for key, _ in prop.specs.items:
            lower = key.lower()
            if lower in PROPERTY_FLAG_SPECIFIERS:
                flags.extend(PROPERTY_FLAG_SPECIFIERS[lower])
            elif lower not in PROPERTY_META_SPECIFIERS:
                warning(header.path, prop.line, "unknown property specifier '%s'" % key)
        flags.append({"public": "CPF_NativeAccessSpecifierPublic", "protected": "CPF_NativeAccessSpecifierProtected",
                      "private": "CPF_NativeAccessSpecifierPrivate"}[prop.access])
        if prop.access == "protected":
            flags.append("CPF_Protected")
        seen = []
        for flag in flags:
            if flag not in seen:
                seen.append(flag)
        return "EPropertyFlags(" + " | ".join(seen) + ")" if seen else "CPF_None"

    def property_meta(self, header, prop):
        extra = []
        for key, value in prop.specs.items:
            lower = key.lower()
            if lower in PROPERTY_META_SPECIFIERS and value is not None:
                extra.append((PROPERTY_META_SPECIFIERS[lower], as_text(value)))
        return self.common_meta(header, prop.tooltip, prop.specs, extra)

    def emit_property(self, out, owner_expr, container_type, prop, header, statics_name):
        flags = self.property_flags(header, prop)
        meta = self.metadata_list(self.property_meta(header, prop))
        if prop.bitfield:
            out.append("\t\tAddBitfieldBoolProperty(%s, %s, &%s::Get_%s, &%s::Set_%s, %s, %s, %s);" % (
                owner_expr, cpp_string(prop.name), statics_name, prop.name, statics_name, prop.name, flags, cpp_string("bool"), meta))
        else:
            out.append("\t\tAddProperty<decltype(%s::%s)>(%s, %s, offsetof(%s, %s), %s, %s, %s);" % (
                container_type, prop.name, owner_expr, cpp_string(prop.name), container_type, prop.name, flags,
                cpp_string(prop.type_text + ("[%s]" % prop.array_dim if prop.array_dim else "")), meta))

    def parms_struct_name(self, owner_name, func_name):
        return "%s_event%s_Parms" % (owner_name[1:], func_name)

    def emit_parms_struct(self, out, name, params, return_storage):
        out.append("struct %s" % name)
        out.append("{")
        for param in params:
            out.append("\t%s %s;" % (param.storage, param.name))
        if return_storage:
            out.append("\t%s ReturnValue;" % return_storage)
        out.append("};")
        out.append("")

    def emit_param_properties(self, out, owner_expr, parms_name, params, return_type, return_storage, indent="\t\t\t"):
        for param in params:
            flags = ["CPF_Parm"]
            if param.is_ref and not param.is_const:
                flags.append("CPF_OutParm")
            if param.is_const:
                flags.append("CPF_ConstParm")
            if param.ref_specifier:
                flags.append("CPF_ReferenceParm")
            out.append("%sAddProperty<decltype(%s::%s)>(%s, %s, offsetof(%s, %s), EPropertyFlags(%s), %s);" % (
                indent, parms_name, param.name, owner_expr, cpp_string(param.name), parms_name, param.name, " | ".join(flags),
                cpp_string(param.type_text)))
        if return_storage:
            out.append("%sAddProperty<decltype(%s::ReturnValue)>(%s, TEXT(\"ReturnValue\"), offsetof(%s, ReturnValue), "
                       "EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm), %s);" % (
                           indent, parms_name, owner_expr, parms_name, cpp_string(return_type)))

    def function_flags(self, header, func, is_interface):
        flags = []
        specs = func.specs
        native_event = specs.has("BlueprintNativeEvent")
        implementable = specs.has("BlueprintImplementableEvent")
        if native_event:
            flags += ["FUNC_Native", "FUNC_Event", "FUNC_BlueprintEvent"]
        elif implementable:
            flags += ["FUNC_Event", "FUNC_BlueprintEvent"]
        else:
            flags += ["FUNC_Native", "FUNC_Final"] if not is_interface else ["FUNC_Native"]
        for key, _ in specs.items:
            lower = key.lower()
            if lower in FUNCTION_FLAG_SPECIFIERS:
                flags += FUNCTION_FLAG_SPECIFIERS[lower]
            else:
                warning(header.path, func.line, "unknown function specifier '%s'" % key)
        if specs.get("BlueprintPure") is not None and str(specs.get("BlueprintPure")).lower() == "false":
            flags = [f for f in flags if f != "FUNC_BlueprintPure"]
        if func.is_static:
            flags.append("FUNC_Static")
        if func.is_const:
            flags.append("FUNC_Const")
        flags.append({"public": "FUNC_Public", "protected": "FUNC_Protected", "private": "FUNC_Private"}[func.access])
        if any(p.is_ref and not p.is_const for p in func.params):
            flags.append("FUNC_HasOutParms")
        if any(p.default_text is not None for p in func.params):
            flags.append("FUNC_HasDefaults")
        seen = []
        for flag in flags:
            if flag not in seen:
                seen.append(flag)
        return "EFunctionFlags(" + " | ".join(seen) + ")"

    def function_meta(self, header, func):
        extra = []
        category = func.specs.get("Category")
        if category is not None:
            extra.append(("Category", as_text(category)))
        if func.specs.has("CallInEditor"):
            extra.append(("CallInEditor", "true"))
        if func.specs.has("BlueprintInternalUseOnly"):
            extra.append(("BlueprintInternalUseOnly", "true"))
        for param in func.params:
            if param.default_text is not None:
                extra.append(("CPP_Default_" + param.name, param.default_text))
        return self.common_meta(header, func.tooltip, func.specs, extra)

    def param_decl_list(self, params):
        return ", ".join("%s %s" % (p.type_text, p.name) for p in params)

    def is_event(self, func):
        return func.specs.has("BlueprintNativeEvent") or func.specs.has("BlueprintImplementableEvent")

    # -- generated header
    def generate_header(self, header):
        fid = self.file_id(header)
        stem = self.stem(header)
        out = []
        out.append("// Generated by the header tool from %s. Do not edit." % self.relative_path(header))
        out.append("#include \"UObject/ObjectMacros.h\"")
        out.append("#include \"UObject/ScriptMacros.h\"")
        out.append("#include \"Delegates/DelegateCombinations.h\"")
        out.append("")
        out.append("#ifdef %s_generated_h" % fid)
        out.append("#error \"%s.generated.h already included, missing '#pragma once' in %s.h\"" % (stem, stem))
        out.append("#endif")
        out.append("#define %s_generated_h" % fid)
        out.append("")
        forward = set()
        for info in header.iclasses:
            for func in info.functions:
                for text in [func.return_type or ""] + [p.type_text for p in func.params]:
                    for ident in CLASS_NAME_RE.findall(text):
                        forward.add(("class", ident))
        for info in header.classes + header.iclasses:
            for func in info.functions:
                if self.needs_implementation_decl(info, func):
                    for text in [func.return_type or ""] + [p.type_text for p in func.params]:
                        for ident in CLASS_NAME_RE.findall(text):
                            forward.add(("class", ident))
        forward.add(("class", "UObject"))
        forward.add(("class", "UClass"))
        forward.add(("class", "UScriptStruct"))
        for kind, name in sorted(forward):
            out.append("%s %s;" % (kind, name))
        out.append("")
        for info in header.structs:
            self.emit_struct_body_macro(out, fid, info)
        for info in header.classes:
            self.emit_class_body_macro(out, fid, info)
        for info in header.iclasses:
            self.emit_iclass_body_macro(out, fid, info)
        for enum in header.enums:
            self.emit_enum_declarations(out, enum)
        out.append("#undef CURRENT_FILE_ID")
        out.append("#define CURRENT_FILE_ID %s" % fid)
        out.append("")
        return "\n".join(out)

    def emit_macro(self, out, name, lines):
        out.append("#define %s \\" % name)
        for index, line in enumerate(lines):
            out.append("\t%s%s" % (line, " \\" if index < len(lines) - 1 else ""))
        out.append("")

    def emit_struct_body_macro(self, out, fid, info):
        lines = ["friend struct Z_Construct_UScriptStruct_%s_Statics;" % info.name, "static class UScriptStruct* StaticStruct();"]
        if info.super_name:
            lines.append("typedef %s Super;" % info.super_name)
        for line, legacy in info.generated_lines:
            self.emit_macro(out, "%s_%d_GENERATED_BODY%s" % (fid, line, "_LEGACY" if legacy else ""), lines)

    def class_flags_expr(self, info):
        flags = []
        for key, _ in info.specs.items:
            lower = key.lower()
            if lower in CLASS_FLAG_SPECIFIERS:
                flags += CLASS_FLAG_SPECIFIERS[lower]
            if lower == "config":
                flags.append("CLASS_Config")
        if info.kind == "interface":
            flags += ["CLASS_Abstract", "CLASS_Interface"]
        seen = []
        for flag in flags:
            if flag not in seen:
                seen.append(flag)
        return "(" + " | ".join(["CLASS_None"] + seen) + ")"

    def implemented_interfaces(self, info):
        result = []
        for base in info.bases:
            if base in self.iclasses:
                result.append(base)
        return result

    def needs_implementation_decl(self, info, func):
        if not func.specs.has("BlueprintNativeEvent"):
            return False
        return (func.name + "_Implementation") not in info.declared_names

    def implementation_decl(self, func, virtual=True):
        return "%s%s %s_Implementation(%s)%s;" % ("virtual " if virtual else "", func.return_type or "void", func.name,
                                                  self.param_decl_list(func.params), " const" if func.is_const else "")

    def emit_class_body_macro(self, out, fid, info):
        lines = ["DECLARE_CLASS(%s, %s, %s, CASTCLASS_None, TEXT(\"%s\"), )" % (info.name, info.super_name, self.class_flags_expr(info), self.package)]
        lines.append("friend struct Z_Construct_UClass_%s_Statics;" % info.name)
        if info.kind == "class":
            for func in info.functions:
                if not func.specs.has("BlueprintImplementableEvent"):
                    lines.append("DECLARE_FUNCTION(exec%s);" % func.name)
                if self.needs_implementation_decl(info, func):
                    lines.append(self.implementation_decl(func))
            if self.implemented_interfaces(info):
                lines.append("virtual UObject* _getUObject() const override { return const_cast<%s*>(this); }" % info.name)
        for line, legacy in info.generated_lines:
            body = list(lines)
            if legacy:
                body.append("%s(const FObjectInitializer& ObjectInitializer);" % info.name)
                body.append("public:")
            else:
                body.append("private:")
            self.emit_macro(out, "%s_%d_GENERATED_BODY%s" % (fid, line, "_LEGACY" if legacy else ""), body)

    def execute_signature(self, func, qualified_owner=None):
        object_param = "const UObject* O" if func.is_const else "UObject* O"
        params = ", ".join([object_param] + ["%s %s" % (p.type_text, p.name) for p in func.params])
        name = "Execute_%s" % func.name
        if qualified_owner:
            name = "%s::%s" % (qualified_owner, name)
        return "%s %s(%s)" % (func.return_type or "void", name, params)

    def emit_iclass_body_macro(self, out, fid, info):
        uclass = info.interface_pair
        lines = []
        if not info.has_destructor:
            lines.append("protected:")
            lines.append("virtual ~%s() {}" % info.name)
        lines.append("public:")
        lines.append("typedef %s UClassType;" % uclass.name)
        lines.append("typedef %s ThisClass;" % info.name)
        if not any(base in self.iclasses for base in info.bases):
            lines.append("virtual UObject* _getUObject() const { return nullptr; }")
        for func in info.functions:
            if self.is_event(func):
                lines.append("static %s;" % self.execute_signature(func))
            if not func.specs.has("BlueprintImplementableEvent"):
                lines.append("DECLARE_FUNCTION(exec%s);" % func.name)
            if self.needs_implementation_decl(info, func):
                lines.append(self.implementation_decl(func))
        for line, legacy in info.generated_lines:
            body = list(lines)
            body.append("public:" if legacy else "private:")
            self.emit_macro(out, "%s_%d_GENERATED_BODY%s" % (fid, line, "_LEGACY" if legacy else ""), body)

    def emit_enum_declarations(self, out, enum):
        if enum.cpp_form == "EnumClass" and enum.underlying:
            out.append("enum class %s : %s;" % (enum.name, enum.underlying))
            out.append("template <> UEnum* StaticEnum<%s>();" % enum.name)
        elif enum.cpp_form == "EnumClass":
            out.append("enum class %s;" % enum.name)
            out.append("template <> UEnum* StaticEnum<%s>();" % enum.name)
        elif enum.cpp_form == "Namespaced" and enum.underlying:
            out.append("namespace %s { enum %s : %s; }" % (enum.namespace, enum.inner_name, enum.underlying))
            out.append("template <> UEnum* StaticEnum<%s::%s>();" % (enum.namespace, enum.inner_name))
        elif enum.underlying:
            out.append("enum %s : %s;" % (enum.name, enum.underlying))
            out.append("template <> UEnum* StaticEnum<%s>();" % enum.name)
        qualifier = self.enum_value_qualifier(enum)
        values = " ".join("op(%s%s)" % (qualifier, name) for name, _, _ in enum.enumerators)
        out.append("#define FOREACH_ENUM_%s(op) %s" % (enum.name.upper(), values))
        out.append("")

    def enum_cpp_type(self, enum):
        return "%s::%s" % (enum.namespace, enum.inner_name) if enum.cpp_form == "Namespaced" else enum.name

    def enum_value_qualifier(self, enum):
        if enum.cpp_form == "Regular":
            return ""
        return (enum.namespace if enum.cpp_form == "Namespaced" else enum.name) + "::"

    # -- generated source
    def generate_source(self, header):
        stem = self.stem(header)
        out = []
        out.append("// Generated by the header tool from %s. Do not edit." % self.relative_path(header))
        out.append("#include \"UObject/GeneratedCppIncludes.h\"")
        out.append("#include \"%s\"" % os.path.abspath(header.path).replace(os.sep, "/"))
        out.append("")
        out.append("#include <cstddef>")
        out.append("")
        out.append("#pragma GCC diagnostic push")
        out.append("#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"")
        out.append("")
        out.append("using namespace UE::CoreUObject::CodeGen;")
        out.append("")
        out.append("/** Referenced by the build so that a static library keeps this file's registrations. */")
        out.append("extern \"C\" void %s() {}" % self.anchor_symbol(header))
        out.append("")
        out.append("static FRegisterCompiledInObject Z_CompiledInHeader_%s([] { RegisterCompiledInHeader(TEXT(\"%s\"), %s); });" % (
            re.sub(r"\W", "_", stem), self.package, cpp_string(self.relative_path(header))))
        out.append("")
        for enum in header.enums:
            self.emit_enum(out, header, enum)
        for delegate in header.delegates:
            self.emit_delegate(out, header, delegate)
        for info in header.structs:
            self.emit_struct(out, header, info)
        # Parameter blocks first: thunks, event bodies and dispatchers of both sides of an interface use them.
        out.append("namespace")
        out.append("{")
        for info in header.classes:
            functions = info.functions
            if info.kind == "interface" and info.interface_pair is not None:
                functions = info.interface_pair.functions
            for func in functions:
                self.emit_parms_struct(out, self.parms_struct_name(info.name, func.name), func.params, func.return_storage)
        out.append("} // namespace")
        out.append("")
        for info in header.classes:
            self.emit_class(out, header, info)
        out.append("#pragma GCC diagnostic pop")
        out.append("")
        return "\n".join(out)

    def anchor_symbol(self, header):
        return "NoxaCompiledIn_%s_%s" % (self.package_id, re.sub(r"\W", "_", self.stem(header)))

    def emit_enum(self, out, header, enum):
        cpp_type = self.enum_cpp_type(enum)
        qualifier = self.enum_value_qualifier(enum)
        form = {"Regular": "UEnum::ECppForm::Regular", "Namespaced": "UEnum::ECppForm::Namespaced", "EnumClass": "UEnum::ECppForm::EnumClass"}[enum.cpp_form]
        enumerators = ", ".join("{%s, int64(%s%s)}" % (cpp_string(qualifier + name), qualifier, name) for name, _, _ in enum.enumerators)
        meta = []
        if enum.specs.has("BlueprintType"):
            meta.append(("BlueprintType", "true"))
        if enum.specs.has("Flags") or any(k.lower() == "bitflags" for k, _ in enum.specs.meta):
            pass
        meta = self.common_meta(header, enum.tooltip, enum.specs, meta)
        for name, specs, tooltip in enum.enumerators:
            pairs = []
            for key, value in specs.items:
                pairs.append((key, as_text(value)))
            if tooltip and not any(k.lower() == "tooltip" for k, _ in pairs):
                pairs.append(("ToolTip", tooltip))
            for key, value in specs.meta:
                pairs.append((key, value))
            for key, value in pairs:
                meta.append(("%s.%s" % (name, key), value))
        flags = "EEnumFlags::Flags" if any(k.lower() == "bitflags" for k, _ in enum.specs.meta) or enum.specs.has("Flags") else "EEnumFlags::None"
        out.append("// Enum %s" % cpp_type)
        out.append("template <>")
        out.append("UEnum* StaticEnum<%s>()" % cpp_type)
        out.append("{")
        out.append("\tstatic UEnum* Enum = nullptr;")
        out.append("\tif (!Enum)")
        out.append("\t{")
        out.append("\t\tConstructEnum(Enum, TEXT(\"%s\"), %s, %s, %s, {%s}, %s, [](UEnum* E) { AddMetaData(E, %s); });" % (
            self.package, cpp_string(enum.name), cpp_string(cpp_type), form, enumerators, flags, self.metadata_list(meta)))
        out.append("\t}")
        out.append("\treturn Enum;")
        out.append("}")
        out.append("static FRegisterCompiledInObject Z_CompiledInEnum_%s([] { StaticEnum<%s>(); });" % (re.sub(r"\W", "_", cpp_type), cpp_type))
        out.append("")

    def emit_delegate(self, out, header, delegate):
        short = delegate.name[1:]
        owner = delegate.owner
        parms = "_Script_%s_event%s_Parms" % (self.package_id, short) if owner is None else "%s_event%s_Parms" % (owner.name[1:], short)
        self.emit_parms_struct(out, parms, delegate.params, None)
        function_name = "Z_Construct_UDelegateFunction_%s_%s__DelegateSignature" % (owner.name if owner else self.package_id, short)
        meta = self.metadata_list(self.common_meta(header, delegate.tooltip, delegate.specs))
        out.append("static UFunction* %s()" % function_name)
        out.append("{")
        out.append("\tstatic UFunction* Signature = nullptr;")
        out.append("\tif (!Signature)")
        out.append("\t{")
        out.append("\t\tConstructDelegateSignature(Signature, TEXT(\"%s\"), %s, TEXT(\"%s__DelegateSignature\")," % (
            self.package, "&%s::StaticClass" % owner.name if owner else "nullptr", short))
        out.append("\t\t\tEFunctionFlags(FUNC_MulticastDelegate | FUNC_Public | FUNC_Delegate), GetStructOps<%s>(), [](UFunction* F) {" % parms)
        out.append("\t\t\t\tAddMetaData(F, %s);" % meta)
        self.emit_param_properties(out, "F", parms, delegate.params, None, None, indent="\t\t\t\t")
        out.append("\t\t\t});")
        out.append("\t}")
        out.append("\treturn Signature;")
        out.append("}")
        out.append("static FRegisterCompiledInObject Z_CompiledIn_%s([] { %s(); });" % (function_name, function_name))
        out.append("")

    def emit_struct(self, out, header, info):
        statics = "Z_Construct_UScriptStruct_%s_Statics" % info.name
        out.append("// Struct %s" % info.name)
        out.append("struct %s" % statics)
        out.append("{")
        for prop in info.properties:
            if prop.bitfield:
                self.emit_bitfield_accessors(out, info.name, prop)
        out.append("\tstatic void Build(UScriptStruct* S)")
        out.append("\t{")
        meta = []
        if info.specs.has("BlueprintType"):
            meta.append(("BlueprintType", "true"))
        if info.specs.has("BlueprintInternalUseOnly"):
            meta.append(("BlueprintInternalUseOnly", "true"))
        out.append("\t\tAddMetaData(S, %s);" % self.metadata_list(self.common_meta(header, info.tooltip, info.specs, meta)))
        for prop in info.properties:
            self.emit_property(out, "S", info.name, prop, header, statics)
        out.append("\t}")
        out.append("};")
        flags = ["STRUCT_Native"]
        if info.specs.has("Atomic"):
            flags.append("STRUCT_Atomic")
        if info.specs.has("Immutable"):
            flags.append("STRUCT_Atomic")
            flags.append("STRUCT_Immutable")
        if info.super_name:
            super_fn = "[]() -> UScriptStruct* { return GetStructFor<%s>(); }" % info.super_name
        else:
            super_fn = "nullptr"
        out.append("UScriptStruct* %s::StaticStruct()" % info.name)
        out.append("{")
        out.append("\tstatic UScriptStruct* Struct = nullptr;")
        out.append("\tif (!Struct)")
        out.append("\t{")
        out.append("\t\tConstructScriptStruct(Struct, TEXT(\"%s\"), %s, %s, GetStructOps<%s>(), EStructFlags(%s), &%s::Build);" % (
            self.package, cpp_string(info.name[1:] if info.name.startswith("F") else info.name), super_fn, info.name,
            " | ".join(flags), statics))
        out.append("\t}")
        out.append("\treturn Struct;")
        out.append("}")
        out.append("static FRegisterCompiledInObject Z_CompiledInStruct_%s([] { %s::StaticStruct(); });" % (info.name, info.name))
        out.append("")

    def emit_bitfield_accessors(self, out, type_name, prop):
        out.append("\tstatic bool Get_%s(const void* C) { return static_cast<const %s*>(C)->%s != 0; }" % (prop.name, type_name, prop.name))
        out.append("\tstatic void Set_%s(void* C, bool V) { static_cast<%s*>(C)->%s = V ? 1 : 0; }" % (prop.name, type_name, prop.name))

    def class_meta(self, header, info):
        extra = []
        specs = info.specs
        blueprintable = None
        for key, value in specs.items:
            lower = key.lower()
            if lower in ("blueprintable",):
                blueprintable = "true"
                extra.append(("BlueprintType", "true"))
            elif lower == "notblueprintable":
                blueprintable = "false"
            elif lower == "blueprinttype":
                extra.append(("BlueprintType", "true"))
            elif lower == "notblueprinttype":
                extra.append(("NotBlueprintType", "true"))
            elif lower in ("hidecategories", "showcategories", "autoexpandcategories", "autocollapsecategories",
                           "hidefunctions", "classgroup"):
                key_name = {"hidecategories": "HideCategories", "showcategories": "ShowCategories",
                            "autoexpandcategories": "AutoExpandCategories", "autocollapsecategories": "AutoCollapseCategories",
                            "hidefunctions": "HideFunctions", "classgroup": "ClassGroupNames"}[lower]
                extra.append((key_name, as_text(value)))
            elif lower in CLASS_FLAG_SPECIFIERS or lower in ("config", "minimalapi", "within", "placeable", "meta", "conversionroot",
                                                              "customconstructor", "dependson", "defaultconfig", "configdonotcheckdefaults"):
                pass
            else:
                warning(header.path, info.line, "unknown class specifier '%s'" % key)
        if blueprintable is not None:
            extra.append(("IsBlueprintBase", blueprintable))
        extra.append(("IncludePath", self.include_path(header)))
        return self.common_meta(header, info.tooltip, specs, extra)

    def emit_class(self, out, header, info):
        statics = "Z_Construct_UClass_%s_Statics" % info.name
        is_interface = info.kind == "interface"
        native_side = info.interface_pair if is_interface else info
        functions = native_side.functions if native_side is not None else []
        out.append("// Class %s" % info.name)
        out.append("struct %s" % statics)
        out.append("{")
        for prop in info.properties:
            if prop.bitfield:
                self.emit_bitfield_accessors(out, info.name, prop)
        interfaces = self.implemented_interfaces(info)
        all_interfaces = []
        for iname in interfaces:
            pending = [iname]
            while pending:
                current = pending.pop(0)
                if current in all_interfaces:
                    continue
                all_interfaces.append(current)
                pending.extend(base for base in self.iclasses[current].bases if base in self.iclasses)
        for iname in all_interfaces:
            out.append("\tstatic void* GetInterfaceAddress_%s(UObject* Object) { return static_cast<%s*>(static_cast<%s*>(Object)); }" % (
                iname, iname, info.name))
        out.append("\tstatic void Build(UClass* C)")
        out.append("\t{")
        out.append("\t\tAddMetaData(C, %s);" % self.metadata_list(self.class_meta(header, info)))
        config = info.specs.get("Config")
        if config is not None:
            out.append("\t\tSetClassConfigName(C, %s);" % cpp_string(as_text(config)))
        for func in functions:
            parms = self.parms_struct_name(info.name, func.name)
            thunk = "nullptr" if func.specs.has("BlueprintImplementableEvent") else "&%s::exec%s" % (native_side.name, func.name)
            out.append("\t\t{")
            out.append("\t\t\tUFunction* F = AddFunction(C, %s, %s, %s, GetStructOps<%s>(), %s);" % (
                cpp_string(func.name), self.function_flags(header, func, is_interface), thunk, parms,
                self.metadata_list(self.function_meta(header, func))))
            self.emit_param_properties(out, "F", parms, func.params, func.return_type, func.return_storage)
            out.append("\t\t\tLinkFunction(F);")
            out.append("\t\t}")
        for prop in info.properties:
            self.emit_property(out, "C", info.name, prop, header, statics)
        for iname in all_interfaces:
            out.append("\t\tAddImplementedInterface(C, %s::StaticClass(), &GetInterfaceAddress_%s, false);" % (
                self.iclasses[iname].interface_pair.name, iname))
        out.append("\t}")
        out.append("};")
        display = info.name[1:] if info.name[:1] in ("U", "A") else info.name
        out.append("UClass* %s::GetPrivateStaticClass()" % info.name)
        out.append("{")
        out.append("\tstatic UClass* PrivateStaticClass = nullptr;")
        out.append("\tif (!PrivateStaticClass)")
        out.append("\t{")
        out.append("\t\t::UE::CoreUObject::Private::ConstructNativeClass(PrivateStaticClass,")
        out.append("\t\t\t::UE::CoreUObject::Private::MakeNativeClassParams<%s>(%s, &%s::Build));" % (info.name, cpp_string(display), statics))
        out.append("\t}")
        out.append("\treturn PrivateStaticClass;")
        out.append("}")
        out.append("static ::UE::CoreUObject::Private::FRegisterCompiledInClass Z_CompiledInClass_%s(&%s::StaticClass);" % (info.name, info.name))
        out.append("")
        # thunks
        for func in functions:
            if func.specs.has("BlueprintImplementableEvent"):
                continue
            self.emit_thunk(out, info, native_side, func, is_interface)
        # event bodies
        for func in functions:
            if self.is_event(func):
                if is_interface:
                    self.emit_interface_event_stub(out, info, native_side, func)
                    self.emit_execute(out, info, native_side, func)
                else:
                    self.emit_class_event_body(out, info, func)

    def call_arguments(self, func, parms_var):
        return ", ".join("%s.%s" % (parms_var, p.name) for p in func.params)

    def emit_thunk(self, out, info, native_side, func, is_interface):
        parms = self.parms_struct_name(info.name, func.name)
        out.append("DEFINE_FUNCTION(%s::exec%s)" % (native_side.name, func.name))
        out.append("{")
        out.append("\t(void)RESULT_PARAM;")
        out.append("\t%s& Parms = *reinterpret_cast<%s*>(Stack.Locals);" % (parms, parms))
        if not func.params and not func.return_storage:
            out.append("\t(void)Parms;")
        target_name = func.name + ("_Implementation" if func.specs.has("BlueprintNativeEvent") else "")
        args = self.call_arguments(func, "Parms")
        if func.is_static:
            out.append("\t(void)Context;")
            call = "%s::%s(%s)" % (native_side.name, target_name, args)
        elif is_interface:
            out.append("\t%s* Interface = static_cast<%s*>(Context->GetInterfaceAddress(%s::StaticClass()));" % (
                native_side.name, native_side.name, info.name))
            out.append("\tcheckf(Interface, TEXT(\"%%s does not implement %s natively\"), *Context->GetName());" % native_side.name)
            call = "Interface->%s(%s)" % (target_name, args)
        else:
            call = "static_cast<%s*>(Context)->%s(%s)" % (info.name, target_name, args)
        if func.return_storage:
            out.append("\tParms.ReturnValue = %s;" % call)
        else:
            out.append("\t%s;" % call)
        out.append("}")
        out.append("")

    def emit_class_event_body(self, out, info, func):
        parms = self.parms_struct_name(info.name, func.name)
        out.append("%s %s::%s(%s)%s" % (func.return_type or "void", info.name, func.name, self.param_decl_list(func.params),
                                          " const" if func.is_const else ""))
        out.append("{")
        out.append("\t%s Parms{};" % parms)
        for param in func.params:
            out.append("\tParms.%s = %s;" % (param.name, param.name))
        this = "const_cast<%s*>(this)" % info.name if func.is_const else "this"
        out.append("\t%s->ProcessEvent(FindFunctionChecked(FName(%s)), &Parms);" % (this, cpp_string(func.name)))
        for param in func.params:
            if param.is_ref and not param.is_const:
                out.append("\t%s = Parms.%s;" % (param.name, param.name))
        if func.return_storage:
            out.append("\treturn Parms.ReturnValue;")
        out.append("}")
        out.append("")

    def emit_interface_event_stub(self, out, info, native_side, func):
        parms = self.parms_struct_name(info.name, func.name)
        out.append("%s %s::%s(%s)%s" % (func.return_type or "void", native_side.name, func.name, self.param_decl_list(func.params),
                                          " const" if func.is_const else ""))
        out.append("{")
        for param in func.params:
            out.append("\t(void)%s;" % param.name)
        out.append("\tcheckf(false, TEXT(\"Do not directly call Event functions in Interfaces. Call Execute_%s instead.\"));" % func.name)
        if func.return_storage:
            out.append("\t%s Parms{};" % parms)
            out.append("\treturn Parms.ReturnValue;")
        out.append("}")
        out.append("")

    def emit_execute(self, out, info, native_side, func):
        parms = self.parms_struct_name(info.name, func.name)
        out.append(self.execute_signature(func, native_side.name))
        out.append("{")
        out.append("\tcheckf(O != nullptr, TEXT(\"Execute_%s called with a null object\"));" % func.name)
        out.append("\tcheckf(O->GetClass()->ImplementsInterface(%s::StaticClass()), TEXT(\"Execute_%s: %%s does not implement %s\"), *O->GetName());" % (
            info.name, func.name, native_side.name))
        out.append("\t%s Parms{};" % parms)
        out.append("\tUFunction* const Function = O->FindFunction(FName(%s));" % cpp_string(func.name))
        out.append("\tif (Function)")
        out.append("\t{")
        for param in func.params:
            out.append("\t\tParms.%s = %s;" % (param.name, param.name))
        out.append("\t\tconst_cast<UObject*>(O)->ProcessEvent(Function, &Parms);")
        for param in func.params:
            if param.is_ref and not param.is_const:
                out.append("\t\t%s = Parms.%s;" % (param.name, param.name))
        out.append("\t}")
        qualifier = "const " if func.is_const else ""
        if func.specs.has("BlueprintNativeEvent"):
            out.append("\telse if (%s%s* Interface = static_cast<%s%s*>(O->GetInterfaceAddress(%s::StaticClass())))" % (
                qualifier, native_side.name, qualifier, native_side.name, info.name))
            out.append("\t{")
            args = ", ".join(p.name for p in func.params)
            if func.return_storage:
                out.append("\t\tParms.ReturnValue = Interface->%s_Implementation(%s);" % (func.name, args))
            else:
                out.append("\t\tInterface->%s_Implementation(%s);" % (func.name, args))
            out.append("\t}")
        if func.return_storage:
            out.append("\treturn Parms.ReturnValue;")
        out.append("}")
        out.append("")

    # -- output
    def write(self, name, text):
        path = os.path.join(self.output_dir, name)
        try:
            with open(path, "r", encoding="utf-8") as handle:
                if handle.read() == text:
                    os.utime(path, None)
                    return
        except OSError:
            pass
        with open(path, "w", encoding="utf-8", newline="\n") as handle:
            handle.write(text)

    def run(self):
        stems = {}
        for header in self.headers:
            stem = self.stem(header)
            if stem in stems:
                error(header.path, 1, "two reflected headers named %s.h (%s)" % (stem, stems[stem]))
            stems[stem] = header.path
        for header in self.headers:
            self.validate(header)
        for header in self.headers:
            for info in header.iclasses:
                if info.interface_pair is None:
                    error(header.path, info.line, "%s has no matching UINTERFACE" % info.name)
            for info in header.classes:
                if info.kind == "interface" and info.interface_pair is None:
                    error(header.path, info.line, "UINTERFACE %s needs its native class I%s in the same header" % (info.name, info.name[1:]))
        os.makedirs(self.output_dir, exist_ok=True)
        for header in self.headers:
            stem = self.stem(header)
            self.write(stem + ".generated.h", self.generate_header(header))
            self.write(stem + ".gen.cpp", self.generate_source(header))


def main(argv):
    parser = argparse.ArgumentParser(description="Header tool: writes X.generated.h and X.gen.cpp for reflected headers.")
    parser.add_argument("--package", default="/Script/NoxaSDK", help="package the records register into")
    parser.add_argument("--base-dir", default=None, help="module directory (paths in metadata are relative to it)")
    parser.add_argument("--output-dir", required=True, help="folder for the generated files")
    parser.add_argument("headers", nargs="+")
    args = parser.parse_args(argv)
    base_dir = os.path.abspath(args.base_dir or os.getcwd())
    try:
        infos = []
        for path in args.headers:
            with open(path, "r", encoding="utf-8-sig") as handle:
                text = handle.read()
            infos.append(Parser(os.path.abspath(path), text).parse())
        Generator(args.package, base_dir, os.path.abspath(args.output_dir), infos).run()
    except HeaderToolError as exc:
        sys.stderr.write(str(exc) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
