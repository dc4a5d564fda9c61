#!/usr/bin/env python3
"""Writes password_vectors.tsv and chain_vectors.tsv from an implementation independent of the C++
code: Python's hmac and hashlib modules.

The table was generated once and is frozen: it is the compatibility contract
of every password ever derived. Do not regenerate it to make a test pass; a
difference means the derivation changed. New cases go at the end, and the
generator must still write every earlier line byte for byte.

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


# A character at either end of its class's set, drawn as the only character
# of that class: a class test that is off by one there misses the class and
# adds a fallback character that does not belong.
BOUNDARIES = {"0": "d", "9": "d", "a": "l", "z": "l", "A": "u", "Z": "u", "~": "p", "?": "p"}
# Class subsets in which this is too rare to search for: a letter as the
# only letter among digits (about one scene code in 5e8).
TOO_RARE = {("dl", "l"), ("du", "u")}
# Rare ones (one scene code in a few million), found by a separate search
# of the same scene codes, which took half an hour.
RARE_BOUNDARY_SCENES = {("dp", "~"): 1231699, ("dp", "?"): 4946439, ("lp", "z"): 6253311,
                        ("up", "Z"): 6253311, ("lp", "a"): 17635594, ("up", "A"): 17635594}


SUBSETS = ["".join(c for i, c in enumerate(ORDER) if mask >> i & 1) for mask in range(1, 16)]


def only_of_class(drawn, cls: str):
    members = [ch for ch in drawn if ch in SETS[cls]]
    return members[0] if len(members) == 1 else None


def subsets_with(cls: str):
    # With one class chosen every draw is of that class.
    return [s for s in SUBSETS if cls in s and len(s) > 1 and (s, cls) not in TOO_RARE]


def add_boundary_rows(add) -> None:
    wanted = {(s, ch) for ch, cls in BOUNDARIES.items() for s in subsets_with(cls)}
    found = {}
    for key, n in RARE_BOUNDARY_SCENES.items():
        found[key] = b"boundary-%d" % n
    n = 0
    while wanted - set(found):
        scene = b"boundary-%d" % n
        n += 1
        digest = chain(b"boundary", scene)
        windows = [int(digest[4 * i:4 * i + 4], 16) for i in range(16)]
        for s, ch in sorted(wanted - set(found)):
            charset = "".join(SETS[c] for c in ORDER if c in s)
            if only_of_class([charset[v % len(charset)] for v in windows], BOUNDARIES[ch]) == ch:
                found[(s, ch)] = scene
    for s, ch in sorted(wanted, key=lambda k: (k[0], "09azAZ~?".index(k[1]))):
        scene = found[(s, ch)]
        assert only_of_class(derive(b"boundary", scene, s)[2], BOUNDARIES[ch]) == ch
        add(b"boundary", scene, s, "%s the only %s drawn, classes %s" % (ch, BOUNDARIES[ch], s))


def random_bytes(label: bytes, size: int) -> bytes:
    out = b""
    block = 0
    while len(out) < size:
        out += hashlib.sha256(label + b"/%d" % block).digest()
        block += 1
    return out[:size]


# Random byte strings over both sides of the 64-byte block that decides
# whether a scene code is hashed before use, with random class subsets.
# The bytes come from SHA-256 of a counter, so every Python reproduces them.
RANDOM_ROWS = 300


def add_random_rows(add) -> None:
    for i in range(RANDOM_ROWS):
        knobs = random_bytes(b"random row %d" % i, 3)
        origin = random_bytes(b"random origin %d" % i, knobs[0] % 150)
        scene = random_bytes(b"random scene %d" % i, knobs[1] % 150)
        add(origin, scene, SUBSETS[knobs[2] % 15], "random %d" % i)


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

    add_boundary_rows(add)
    add_random_rows(add)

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
