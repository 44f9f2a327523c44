#!/usr/bin/env python3
"""How often the linguistic analysis finds the lemma a reader means.

Reads the hand-written sentences of tests/data/lx-eval (one marked word each, with the
lemma meant there), asks `quillon-lookup --analyse` for the word's forms in its sentence
and alone, and prints per class and in total:

  found   the share of items whose meant lemma is among the forms
  first   the share whose meant lemma is the first form listed (forms that only repeat
          the word are passed over, unless the word is its own lemma)
  lost    the items whose lemma is found for the word alone but not in its sentence

beside the same shares for Hunspell's stemming of the word (which has no context).
The kit's lemmas are compared as written, case included (the German noun "Essen" is
not the verb "essen"); Hunspell's, which follow the case of the word asked, in any case.

With --floors the shares are checked against the floors in that file and the exit
status is 1 when one falls below its floor (or "lost" rises above its ceiling), 77 when
the program folder has no linguistic data.

Usage: LemmaEvaluation.py --bin BIN_DIR [--data DIR] [--floors FILE] [--misses]
                          [--suggest-floors] [--language english|german] [--jobs N]
"""

import argparse
import concurrent.futures
import ctypes
import ctypes.util
import json
import math
import subprocess
import sys
import tempfile
from collections import OrderedDict
from pathlib import Path

LANGUAGES = OrderedDict([
    ("english", {"code": "en", "hunspell": "en_US"}),
    ("german", {"code": "de", "hunspell": "de_DE"}),
])
HUNSPELL_FOLDER = Path("/usr/share/hunspell")
SKIPPED = 77


class EvaluationError(Exception):
    pass


class Item:
    def __init__(self, klass, sentence, position, word, lemmas):
        self.klass = klass
        self.sentence = sentence
        self.position = position
        self.word = word
        self.lemmas = lemmas
        self.context_forms = []
        self.alone_forms = []
        self.hunspell_stems = None


def read_items(path):
    """The items of one language's file; raises EvaluationError naming the bad line."""
    items = []
    with open(path, encoding="utf-8", errors="surrogateescape") as data:
        for number, line in enumerate(data, 1):
            if any("\udc80" <= ch <= "\udcff" for ch in line):
                raise EvaluationError("%s:%d: not UTF-8" % (path, number))
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = "%s:%d" % (path, number)
            fields = line.split("\t")
            if len(fields) != 5:
                raise EvaluationError("%s: %d fields, not 5 (class, sentence, position, "
                                      "word, lemma)" % (where, len(fields)))
            klass, sentence, position, word, lemmas = fields
            if not position.isdigit():
                raise EvaluationError("%s: position '%s' is not a whole number" %
                                      (where, position))
            start = int(position)
            # Python's strings count code points, as --pos does.
            if sentence[start:start + len(word)] != word:
                raise EvaluationError("%s: '%s' does not stand at %d of the sentence "
                                      "(found '%s')" % (where, word, start,
                                                        sentence[start:start + len(word)]))
            alternatives = [lemma for lemma in lemmas.split("|") if lemma]
            if not klass or klass == "all" or not word or not alternatives:
                raise EvaluationError("%s: a class (not \"all\"), a word and a lemma are "
                                      "needed" % where)
            items.append(Item(klass, sentence, start, word, alternatives))
    if not items:
        raise EvaluationError("%s: no items" % path)
    return items


class Lookup:
    """quillon-lookup --analyse, run in a home and data folder of its own."""

    def __init__(self, bin_dir, home):
        self.program = str(Path(bin_dir) / "quillon-lookup")
        data = Path(home) / "Data"
        data.mkdir(exist_ok=True)
        self.common = ["--data", str(data), "--no-key-cache", "--analyse"]
        self.env = {"HOME": str(home), "XDG_CONFIG_HOME": str(Path(home) / "config"),
                    "QUILLON_SYSCONF_DIR": str(Path(home) / "etc"), "PATH": "/usr/bin:/bin",
                    "LANG": "C.UTF-8"}

    def forms(self, code, word, sentence=None, position=None):
        args = [self.program] + self.common + ["--lang", code]
        if sentence is not None:
            args += ["--context", sentence, "--pos", str(position)]
        args += ["--", word]
        try:
            run = subprocess.run(args, env=self.env, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise EvaluationError("quillon-lookup gave no answer in 60 s on %s" %
                                  args[len(self.common) + 1:])
        if run.returncode != 0:
            raise EvaluationError("quillon-lookup failed (%d) on %s: %s" %
                                  (run.returncode, args[len(self.common) + 1:],
                                   run.stderr.decode("utf-8", "replace").strip()))
        try:
            answer = json.loads(run.stdout.decode("utf-8"))
            return [form["text"] for form in answer["forms"]]
        except (ValueError, KeyError, TypeError) as error:
            raise EvaluationError("quillon-lookup gave no forms for %s: %s (%r)" %
                                  (word, error, run.stdout[:200]))


class Hunspell:
    """Hunspell's stems over libhunspell; unavailable when the library or the
    dictionary is missing."""

    def __init__(self, dictionary):
        self.handle = None
        self.reason = None
        aff = HUNSPELL_FOLDER / (dictionary + ".aff")
        dic = HUNSPELL_FOLDER / (dictionary + ".dic")
        if not aff.is_file() or not dic.is_file():
            self.reason = "no %s in %s" % (dictionary, HUNSPELL_FOLDER)
            return
        names = [ctypes.util.find_library("hunspell-1.7"), "libhunspell-1.7.so.0",
                 ctypes.util.find_library("hunspell")]
        for name in [name for name in names if name]:
            try:
                self.lib = ctypes.CDLL(name)
                break
            except OSError:
                continue
        else:
            self.reason = "no libhunspell"
            return
        self.lib.Hunspell_create.restype = ctypes.c_void_p
        self.lib.Hunspell_create.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.lib.Hunspell_get_dic_encoding.restype = ctypes.c_char_p
        self.lib.Hunspell_get_dic_encoding.argtypes = [ctypes.c_void_p]
        self.lib.Hunspell_stem.restype = ctypes.c_int
        self.lib.Hunspell_stem.argtypes = [
            ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)), ctypes.c_char_p]
        self.lib.Hunspell_free_list.restype = None
        self.lib.Hunspell_free_list.argtypes = [
            ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)), ctypes.c_int]
        self.handle = self.lib.Hunspell_create(bytes(aff), bytes(dic))
        if not self.handle:
            self.reason = "libhunspell could not open %s" % dictionary
            return
        encoding = self.lib.Hunspell_get_dic_encoding(self.handle).decode("ascii")
        self.encoding = {"ISO8859-1": "latin-1", "ISO8859-15": "iso8859-15"}.get(encoding,
                                                                                  encoding)

    def stems(self, word):
        try:
            encoded = word.encode(self.encoding)
        except UnicodeEncodeError:
            return []
        found = ctypes.POINTER(ctypes.c_char_p)()
        count = self.lib.Hunspell_stem(self.handle, ctypes.byref(found), encoded)
        stems = [found[i].decode(self.encoding, "replace") for i in range(count)]
        self.lib.Hunspell_free_list(self.handle, ctypes.byref(found), count)
        return stems


def as_written(text):
    # The kit's lemmas are compared as written: a German noun keeps its capital
    # ("Essen", not the verb "essen"), and the lookup asks for the form's category too.
    return text


def any_case(text):
    # Hunspell's stems take the case of the word asked ("häuser" from "Häuser" gives
    # "haus"), so only their letters are compared.
    return text.casefold()


def found(item, forms, fold=as_written):
    lemmas = {fold(lemma) for lemma in item.lemmas}
    return any(fold(form) in lemmas for form in forms)


def first(item, forms, fold=as_written):
    lemmas = {fold(lemma) for lemma in item.lemmas}
    word = fold(item.word)
    for form in forms:
        if fold(form) == word and word not in lemmas:
            continue
        return fold(form) in lemmas
    return False


def analyse(items, code, lookup, hunspell, jobs):
    """Fills in each item's forms: in context, alone (once per word) and Hunspell's."""
    words = sorted({it.word for it in items})
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        in_context = [pool.submit(lookup.forms, code, it.word, it.sentence, it.position)
                      for it in items]
        alone = {word: pool.submit(lookup.forms, code, word) for word in words}
        for item, forms in zip(items, in_context):
            item.context_forms = forms.result()
        for item in items:
            item.alone_forms = alone[item.word].result()
    if hunspell.handle is not None:
        for item in items:
            item.hunspell_stems = hunspell.stems(item.word)


def figures(items):
    """The measures of a set of items: shares in percent, lost as a count."""
    count = len(items)
    share = lambda hits: 100.0 * hits / count

    result = OrderedDict()
    result["items"] = count
    result["context-found"] = share(sum(found(it, it.context_forms) for it in items))
    result["context-first"] = share(sum(first(it, it.context_forms) for it in items))
    result["alone-found"] = share(sum(found(it, it.alone_forms) for it in items))
    result["alone-first"] = share(sum(first(it, it.alone_forms) for it in items))
    result["lost"] = sum(found(it, it.alone_forms) and not found(it, it.context_forms)
                         for it in items)
    if all(it.hunspell_stems is not None for it in items):
        result["hunspell-found"] = share(sum(found(it, it.hunspell_stems, any_case)
                                             for it in items))
        result["hunspell-first"] = share(sum(first(it, it.hunspell_stems, any_case)
                                             for it in items))
    return result


def report(language, items, hunspell):
    classes = OrderedDict()
    for item in items:
        classes.setdefault(item.klass, []).append(item)
    rows = [(name, figures(members)) for name, members in classes.items()]
    rows.append(("all", figures(items)))
    print("%s (%d items)%s" % (language, len(items),
                               "" if hunspell.handle is not None else
                               "; Hunspell: " + hunspell.reason))
    print("%-20s %5s | %-13s | %-13s | %4s | %-13s" %
          ("", "", "kit, context", "kit, alone", "", "Hunspell, alone"))
    print("%-20s %5s | %6s %6s | %6s %6s | %4s | %6s %6s" %
          ("class", "items", "found", "first", "found", "first", "lost", "found", "first"))
    for name, row in rows:
        hun = ("%5.1f%% %5.1f%%" % (row["hunspell-found"], row["hunspell-first"])
               if "hunspell-found" in row else "     -      -")
        print("%-20s %5d | %5.1f%% %5.1f%% | %5.1f%% %5.1f%% | %4d | %s" %
              (name, row["items"], row["context-found"], row["context-first"],
               row["alone-found"], row["alone-first"], row["lost"], hun))
    lost = [it for it in items if found(it, it.alone_forms) and not found(it, it.context_forms)]
    for item in lost:
        print("  lost in context: %s %r at %d (%s): %s" %
              (item.word, item.sentence, item.position, "|".join(item.lemmas),
               ", ".join(item.context_forms) or "no forms"))
    print()
    return OrderedDict(rows)


def print_misses(items):
    for item in items:
        if found(item, item.context_forms) and first(item, item.context_forms):
            continue
        print("  %-18s %-14s %-14s context: %s | alone: %s | hunspell: %s" %
              (item.klass, item.word, "|".join(item.lemmas), ", ".join(item.context_forms),
               ", ".join(item.alone_forms),
               ", ".join(item.hunspell_stems or [])))
    print()


KIT_MEASURES = ("context-found", "context-first", "alone-found", "alone-first", "lost")


def read_floors(path):
    """(language, class, measure) to the floor (a ceiling for "lost"). The file is a
    table: a head line "language class MEASURE...", then one row per language and
    class ("all" for the total), "-" where a measure has no floor."""
    floors = OrderedDict()
    head = None
    with open(path, encoding="utf-8") as data:
        for number, line in enumerate(data, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            where = "%s:%d" % (path, number)
            if head is None:
                head = fields
                unknown = [m for m in head[2:] if m not in KIT_MEASURES]
                if head[:2] != ["language", "class"] or len(head) < 3 or unknown:
                    raise EvaluationError("%s: the head line is 'language class' and measures "
                                          "among %s" % (where, ", ".join(KIT_MEASURES)))
                continue
            if len(fields) != len(head):
                raise EvaluationError("%s: %d fields under a head of %d" %
                                      (where, len(fields), len(head)))
            language, klass = fields[:2]
            if language not in LANGUAGES:
                raise EvaluationError("%s: unknown language '%s'" % (where, language))
            for measure, value in zip(head[2:], fields[2:]):
                if value == "-":
                    continue
                try:
                    floors[(language, klass, measure)] = float(value)
                except ValueError:
                    raise EvaluationError("%s: '%s' is not a number" % (where, value))
    return floors


def suggest_floors(measured):
    """Floors just under the measured figures: whole percents rounded down, today's
    count of lost items; every measure for the totals, the found shares per class."""
    lines = ["%-8s %-18s %s" % ("language", "class", " ".join("%13s" % m
                                                             for m in KIT_MEASURES))]
    for language, rows in measured.items():
        for klass in ["all"] + [k for k in rows if k != "all"]:
            values = []
            for measure in KIT_MEASURES:
                if klass != "all" and measure not in ("context-found", "alone-found"):
                    values.append("-")
                elif measure == "lost":
                    values.append("%d" % rows[klass][measure])
                else:
                    values.append("%d" % math.floor(rows[klass][measure]))
            lines.append("%-8s %-18s %s" % (language, klass,
                                             " ".join("%13s" % v for v in values)))
    return "\n".join(lines)


def check(floors, measured):
    """The floors that measured figures fall below, as lines to print."""
    failures = []
    for (language, klass, measure), floor in floors.items():
        if language not in measured:
            continue
        row = measured[language].get(klass)
        if row is None:
            failures.append("%s: no class '%s' in the data" % (language, klass))
        elif measure == "lost" and row[measure] > floor:
            failures.append("%s %s: %d lost in context, more than the %d allowed" %
                            (language, klass, row[measure], floor))
        elif measure != "lost" and row[measure] < floor:
            failures.append("%s %s: %s %.1f%% is below its floor of %.1f%%" %
                            (language, klass, measure, row[measure], floor))
    return failures


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="the program folder (quillon-lookup, lx)")
    parser.add_argument("--data", default=str(here.parent / "data" / "lx-eval"),
                        help="the folder of english.tsv and german.tsv")
    parser.add_argument("--floors", help="fail when a share falls below its floor here")
    parser.add_argument("--language", choices=list(LANGUAGES), action="append",
                        help="only this language (repeatable)")
    parser.add_argument("--misses", action="store_true",
                        help="list the items whose lemma is not found first in context")
    parser.add_argument("--suggest-floors", action="store_true",
                        help="print floors just under today's figures, for the floors file")
    parser.add_argument("--jobs", type=int, default=2, help="lookups at once (2)")
    args = parser.parse_args()

    bin_dir = Path(args.bin)
    if not (bin_dir / "quillon-lookup").is_file():
        print("LemmaEvaluation: no quillon-lookup in %s" % bin_dir, file=sys.stderr)
        return 2
    languages = args.language or list(LANGUAGES)
    missing = [lang for lang in languages if not (bin_dir / "lx" / lang).is_dir()]
    if missing:
        print("LemmaEvaluation: no linguistic data for %s in %s" %
              (", ".join(missing), bin_dir / "lx"))
        return SKIPPED
    try:
        floors = read_floors(args.floors) if args.floors else None
        measured = OrderedDict()
        with tempfile.TemporaryDirectory(prefix="lemma-evaluation-") as home:
            lookup = Lookup(bin_dir, home)
            for language in languages:
                items = read_items(Path(args.data) / (language + ".tsv"))
                hunspell = Hunspell(LANGUAGES[language]["hunspell"])
                analyse(items, LANGUAGES[language]["code"], lookup, hunspell,
                        max(1, args.jobs))
                measured[language] = report(language, items, hunspell)
                if args.misses:
                    print_misses(items)
        if args.suggest_floors:
            print(suggest_floors(measured))
        if floors is not None:
            failures = check(floors, measured)
            for failure in failures:
                print("LemmaEvaluation: " + failure)
            return 1 if failures else 0
    except (EvaluationError, OSError, UnicodeDecodeError) as error:
        print("LemmaEvaluation: %s" % error, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
