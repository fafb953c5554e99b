#!/usr/bin/env python3
"""Writes a large CP932 card statement and, on request, a definition folder with a rule file of
many patterns, for measuring torvane-cli and comparing its outputs across changes.

    make_statement.py ROWS OUT.csv [--rules DIR] [--patterns 2000] [--accounts 200]
                      [--shops 100000] [--seed 1]

About half of the shop names carry one of the patterns inside a longer name; the rest match
nothing. Some amounts are quoted with thousands separators, some rows leave the amount empty,
and every thousandth row has a note with a circled digit (so Shift_JIS refuses the file and
CP932 is the encoding found).
"""

import argparse
import os
import random
import shutil

KATAKANA = [chr(c) for c in range(0x30A1, 0x30F7)]
KANJI = list("山川田中村本北南東西町店駅前商会堂屋舎館園社")


def word(rng, letters, length):
    return "".join(rng.choice(letters) for _ in range(length))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows", type=int)
    parser.add_argument("out")
    parser.add_argument("--rules")
    parser.add_argument("--patterns", type=int, default=2000)
    parser.add_argument("--accounts", type=int, default=200)
    parser.add_argument("--shops", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    patterns = [word(rng, KATAKANA, 4) for _ in range(args.patterns)]
    shops = []
    for s in range(args.shops):
        if s % 2 == 0:
            shops.append(word(rng, KANJI, 1) + rng.choice(patterns) + " " + str(s % 997))
        else:
            shops.append(word(rng, KANJI, 3) + str(s))

    lines = ["利用日,利用店名,利用者,支払区分,利用金額,手数料,支払総額,備考"]
    for r in range(args.rows):
        shop = shops[r] if r < len(shops) else shops[rng.randrange(len(shops))]
        yen = rng.randint(1, 200000)
        amount = f'"{yen:,}"' if yen >= 1000 and r % 3 == 0 else str(yen)
        if r % 97 == 0:
            amount = ""
        note = "ポイント①" if r % 1000 == 0 else ""
        lines.append(f"2026/01/{r % 28 + 1:02},{shop},本人,1回,{amount},0,{amount},{note}")
    with open(args.out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))

    if args.rules:
        os.makedirs(args.rules, exist_ok=True)
        here = os.path.dirname(os.path.abspath(__file__))
        shutil.copy(os.path.join(here, "..", "defaults", "kamokuset.txt"), args.rules)
        per = max(1, len(patterns) // args.accounts)
        with open(os.path.join(args.rules, "kamoku.txt"), "w", encoding="utf-8") as f:
            for a in range(args.accounts):
                chunk = patterns[a * per:(a + 1) * per]
                if chunk:
                    f.write(f"[科目{a}=" + ":".join(chunk) + "]\n")


if __name__ == "__main__":
    main()
