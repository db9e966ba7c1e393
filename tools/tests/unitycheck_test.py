#!/usr/bin/env python3
"""tools/unitycheck on small batches: each case is two sources compiled in one batch and the names
the check must report for them (none for sources that may meet)."""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.machinery.SourceFileLoader('unitycheck', os.path.join(HERE, '..', 'unitycheck'))
spec = importlib.util.spec_from_loader('unitycheck', loader)
unitycheck = importlib.util.module_from_spec(spec)
loader.exec_module(unitycheck)

CASES = [
    # (what, first source, second source, the names reported)
    ('one function twice',
     'namespace {\nint f(int a) { return a; }\n}\n',
     'namespace {\nint f(int b) { return b; }\n}\n',
     {'f (the compiler stops)'}),
    ('an overload',
     'static int f(int a) { return a; }\n',
     'static int f(long a) { return int(a); }\n',
     {'f (OVERLOADS: a call may pick the other)'}),
    ('functions a macro defines',
     '#define GLYPH(name) int name(int dc, int l)\nnamespace {\nGLYPH(Horizontal) { return dc + l; }\n}\n'
     '#undef GLYPH\n',
     '#define CELL(name) \\\n  int name(int dc, int l, int t)\nnamespace {\nCELL(Horizontal) { return dc + l + t; }\n}\n'
     '#undef CELL\n',
     {'Horizontal (OVERLOADS: a call may pick the other)'}),
    ('several constants to a line',
     'namespace {\nconstexpr int VK_TAB = 0x09, VK_RETURN = 0x0D, VK_UP = 0x26;\n}\n',
     'namespace {\nconstexpr int VK_RETURN = 13, VK_PRIOR = 33,\n              VK_DOWN = 40;\n}\n',
     {'VK_RETURN (the compiler stops)'}),
    ('variables that a lambda or braces initialise',
     'namespace {\nconst bool registered = [] { return true; }();\nconst int kList[] = {1, 2};\n}\n',
     'namespace {\nconst bool registered = [] { return false; }();\nconst int kList[] = {3};\n}\n',
     {'registered (the compiler stops)', 'kList (the compiler stops)'}),
    ('a macro left defined, named by the next source',
     '#define CELL const int g = 1\nint a() { CELL; return g; }\n',
     'int b() { int CELL = 2; return CELL; }\n',
     {'CELL (a macro that reaches the sources after it)'}),
    ('a macro left defined, tested by the next source',
     '#define ZORV_OWN_THING 1\nint a() { return ZORV_OWN_THING; }\n',
     '#ifdef ZORV_OWN_THING\nint b() { return 1; }\n#endif\n',
     {'ZORV_OWN_THING (a macro that reaches the sources after it)'}),
    ('a file-local function named like a call of the next source',
     'namespace {\nint pen(int w) { return w; }\n}\n',
     'int pen(int, int);\nint draw() { return pen(1, 2); }\n',
     {'pen (a call may reach the file-local one)'}),
    ('macros undefined at the end',
     '#define CELL const int g = 1\nint a() { CELL; return g; }\n#undef CELL\n',
     '#define CELL const int h = 2\nint b() { CELL; return h; }\n#undef CELL\n',
     set()),
    ('the same namespace alias',
     '#include <filesystem>\nnamespace {\nnamespace fs = std::filesystem;\n}\n',
     '#include <filesystem>\nnamespace {\nnamespace fs = std::filesystem;\n}\n',
     set()),
    ('template arguments and initialisers with commas',
     '#include <map>\nnamespace {\nconst std::map<int, int> kFirst = {{1, 2}, {3, 4}};\nbool kLess = 1 < 2, kMore = 3 > 2;\nint g(int a, const int& b = {}) { return a + b; }\n}\n',
     '#include <utility>\nnamespace {\nstd::pair<int, long> kSecond{1, 2};\nint f(int a, const int& b = {}, int c = 0) { return a + b + c; }\n}\n',
     set()),
    ('file-local names in namespaces of their own',
     'namespace zorv {\nnamespace {\nnamespace console {\nint Horizontal(int a) { return a; }\n}\n}\n}\n',
     'namespace zorv {\nnamespace {\nint Horizontal(int a, int b) { return a + b; }\n}\n}\n',
     set()),
    ('file-local names in the same namespace',
     'namespace zorv::report {\nnamespace {\nint Q(int a) { return a; }\n}\n}\n',
     'namespace zorv::report {\nnamespace {\nint Q(long a) { return int(a); }\n}\n}\n',
     {'zorv::report::Q (OVERLOADS: a call may pick the other)'}),
    ('members of classes of their own',
     'namespace {\nstruct A { static int info(); };\nint A::info() { return 1; }\n}\n',
     'namespace {\nstruct B { static int info(); };\nint B::info() { return 2; }\n}\n',
     set()),
    ('a variable its constructor initialises, a type alias, a partial specialisation',
     'namespace {\nconst int kText(112);\nusing Clock = long;\nstruct Entry { int a; };\n}\n',
     'namespace {\nconst long kText(-1, "a");\nint& Clock() { static int c; return c; }\n'
     'template <class F> struct Entry;\ntemplate <class R, class... P> struct Entry<R(P...)> { int b; };\n}\n',
     {'kText (the compiler stops)', 'Clock (the compiler stops)', 'Entry (the compiler stops)'}),
    ('the same type alias, and a declaration of a function',
     'namespace {\nusing Clock = long;\nint pen(int width);\nint pen(int width) { return width; }\n}\n',
     'namespace {\nusing Clock = long;\n}\n',
     set()),
    ('names of their own',
     'namespace {\nint first() { return 1; }\nstruct A {};\n}\n',
     'namespace {\nint second() { return 2; }\nstruct B {};\n}\n',
     set()),
]


class UnityCheck(unittest.TestCase):
    def test_cases(self):
        for what, first, second, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                sources = []
                for name, text in (('first.cpp', first), ('second.cpp', second)):
                    path = os.path.join(folder, name)
                    with open(path, 'w') as f:
                        f.write(text)
                    sources.append(path)
                found = {title for title, _ in unitycheck.findings(sources)}
                self.assertEqual(found, expected)


if __name__ == '__main__':
    unittest.main()
