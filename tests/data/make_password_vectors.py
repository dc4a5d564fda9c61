#!/usr/bin/env python3
"""Writes password_vectors.tsv and chain_vectors.tsv from an implementation independent of the C++
code: Python's hmac and hashlib modules.

The table was generated once and is frozen: it is the compatibility contract
of every password ever derived. Do not regenerate it to make a test pass; a
difference means the derivation changed.

password_vectors.tsv columns, tab-separated: master password (hex), scene code (hex), classes
(letters d l u p in any order), expected password, note. An empty string is
written as "-".
"""
import hashlib
import hmac
import os

SETS = {"d": "0123456789", "l": "abcdefghijklmnopqrstuvwxyz",
        "u": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "p": "~!@#$%^&*():;,.?"}
ORDER = "dlup"
THREE_FALLBACK_SCENE = b"three-44686743"
WINDOWS = {"d": 56, "l": 48, "u": 40, "p": 32}


def hm(message: bytes, key: bytes) -> bytes:
    return hmac.new(key, message, hashlib.md5).hexdigest().encode()


def chain(origin: bytes, scene: bytes) -> str:
    s = hm(origin, scene)
    a = hm(hm(s, b"xq"), b"jol")
    b = hm(hm(s, b"brup"), b"wub")
    return (a + b).decode()


def derive(origin: bytes, scene: bytes, classes: str):
    charset = "".join(SETS[c] for c in ORDER if c in classes)
    digest = chain(origin, scene)
    drawn = [charset[int(digest[4 * i:4 * i + 4], 16) % len(charset)] for i in range(16)]
    seen = {c for c in ORDER for ch in drawn if ch in SETS[c]}
    forced = [SETS[c][int(digest[WINDOWS[c]:WINDOWS[c] + 8], 16) % len(SETS[c])]
              for c in ORDER if c in classes and c not in seen]
    return "".join(forced + drawn[:16 - len(forced)]), len(forced), drawn


def hexed(b: bytes) -> str:
    return b.hex() if b else "-"


def main() -> None:
    rows = []

    def add(origin: bytes, scene: bytes, classes: str, note: str) -> None:
        rows.append((origin, scene, classes, derive(origin, scene, classes)[0], note))

    add(b"my master password", b"github.com", "dlup", "typical")
    add(b"", b"", "dlup", "both empty")
    add(b"", b"github.com", "dlup", "empty master password")
    add(b"my master password", b"", "dlup", "empty scene code")
    add(b"secret", b"s" * 64, "dlup", "scene code of exactly one block")
    add(b"secret", b"s" * 65, "dlup", "scene code over one block, hashed first")
    add(b"secret", bytes(range(256)) * 2, "dlup", "every byte value in a long scene code")
    add("原始密码".encode(), "场景".encode(), "dlup", "multi-byte UTF-8")
    add(b"\xff\xfe\x80pass", b"\xc3\x28scene", "dlup", "invalid UTF-8 bytes")
    add(b"with  spaces\t and tab", b"a b", "dlup", "white space inside")
    add(b"alpha", b"beta", "dlup", "roles: alpha as master password")
    add(b"beta", b"alpha", "dlup", "roles swapped")
    add(b"x" * 1000, b"y", "dlup", "long master password")
    add(b"my", b"github.com", "dlup", "first word only")
    for c in ORDER:
        add(b"my master password", b"github.com", c, "single class " + c)
    for i, c1 in enumerate(ORDER):
        for c2 in ORDER[i + 1:]:
            add(b"my master password", b"github.com", c1 + c2, "pair " + c1 + c2)
    for cls in ("dlu", "dlp", "dup", "lup"):
        add(b"my master password", b"github.com", cls, "three classes " + cls)

    # Cases where fallback characters open the result, found by search.
    wanted = {(1, "dlup"), (2, "dlup"), (1, "dp"), (1, "lu"), (1, "dlu")}
    found = set()
    n = 0
    while wanted - found:
        scene = b"scene-%d" % n
        n += 1
        for forced_count, cls in sorted(wanted - found):
            _, k, _ = derive(b"fallback", scene, cls)
            if k == forced_count:
                add(b"fallback", scene, cls, "%d fallback characters" % k)
                found.add((forced_count, cls))
    # Three fallback characters need all sixteen draws in one class, about
    # one scene code in ten million; this one was found by a separate search.
    assert derive(b"fallback", THREE_FALLBACK_SCENE, "dlup")[1] == 3
    add(b"fallback", THREE_FALLBACK_SCENE, "dlup", "3 fallback characters")
    # A class drawn only in the tail that the fallback characters push out.
    n = 0
    while True:
        scene = b"tail-%d" % n
        n += 1
        pw, k, drawn = derive(b"fallback", scene, "dlup")
        if k == 0:
            continue
        kept = set(pw)
        lost = [c for c in ORDER if not kept & set(SETS[c])]
        if lost:
            add(b"fallback", scene, "dlup", "class " + lost[0] + " only in the dropped tail")
            break

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "password_vectors.tsv"), "w") as out:
        out.write("# Frozen: the passwords of these inputs must never change.\n")
        out.write("# master(hex)\tscene(hex)\tclasses\texpected\tnote\n")
        for origin, scene, classes, expected, note in rows:
            out.write("\t".join((hexed(origin), hexed(scene), classes, expected, note)) + "\n")

    chains = [(b"my master password", b"github.com"), (b"", b""), (b"", b"github.com"),
              (b"my master password", b""), (b"secret", b"s" * 65), (b"alpha", b"beta"),
              (b"beta", b"alpha")]
    with open(os.path.join(here, "chain_vectors.tsv"), "w") as out:
        out.write("# Frozen digest chains.\n# master(hex)\tscene(hex)\tdigest\n")
        for origin, scene in chains:
            out.write("\t".join((hexed(origin), hexed(scene), chain(origin, scene))) + "\n")


if __name__ == "__main__":
    main()
