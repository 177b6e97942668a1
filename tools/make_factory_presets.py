#!/usr/bin/env python3
"""Writes the factory presets into resources/Presets/<folder>/<name>.xml.

Each preset lists only what it changes; every other parameter keeps its default. Names, units, ranges,
defaults and decimals come from the engine's parameter table (reverb/ReverbParameterTable.cpp), so the
files always carry all 93 parameters with their current names. Values are checked against the ranges and
rounded to the displayed decimals.

    python3 tools/make_factory_presets.py           # (re)write the files
    python3 tools/make_factory_presets.py --check   # exit 1 when the files on disk are out of date
"""

import argparse
import pathlib
import re
import sys
from xml.sax.saxutils import quoteattr

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "reverb" / "ReverbParameterTable.cpp"
OUTPUT = ROOT / "resources" / "Presets"
PROCESSOR_ID = "60823407-dc6f-4b06-97cf5cd26b41e782"

ALGORITHMS = {"Vized Iviz": 0, "Zozaro Zozi": 1}
SPECTRAL, FDN = "Vized Iviz", "Zozaro Zozi"
EARLY_REFLECTIONS = {
    name: index
    for index, name in enumerate(
        [
            "Room", "Hall (near)", "Hall (middle)", "Hall (far)", "Chamber", "Mono plate", "Stereo plate",
            "Outdoor", "Digital 1 (short)", "Digital 2 (long)", "Tiled", "Wide (short)", "Wide (medium)",
            "Wide (long)", "Reverse",
        ]
    )
}


def read_table():
    """Rows of the parameter table, index = id: dict(name, unit, min, max, default, decimals)."""
    text = TABLE.read_text(encoding="utf-8")
    number = r"(-?[0-9.]+)f?"
    sep = r",\s*"
    rows = {}
    for m in re.finditer(
        r"real\((\d+)" + sep + r"\"([^\"]*)\"" + sep + r"\"([^\"]*)\"" + sep + number + sep + number + sep + number
        + sep + r"(\d+)", text
    ):
        rows[int(m.group(1))] = dict(name=m.group(2), unit=m.group(3), min=float(m.group(4)),
                                     max=float(m.group(5)), default=float(m.group(6)), decimals=int(m.group(7)))
    for m in re.finditer(r"toggle\((\d+)" + sep + r"\"([^\"]*)\"" + sep + r"(true|false)\)", text):
        rows[int(m.group(1))] = dict(name=m.group(2), unit="", min=0.0, max=1.0,
                                     default=1.0 if m.group(3) == "true" else 0.0, decimals=0)
    for m in re.finditer(r"choice\((\d+)" + sep + r"\"([^\"]*)\"" + sep + r"ReverbParameterKind::\w+" + sep + r"(\w+)"
                         + sep + number + r"\)", text):
        count = len(ALGORITHMS) if m.group(3) == "algorithmTexts" else len(EARLY_REFLECTIONS)
        rows[int(m.group(1))] = dict(name=m.group(2), unit="", min=0.0, max=float(count - 1),
                                     default=float(m.group(4)), decimals=0)
    if sorted(rows) != list(range(93)):
        sys.exit(f"{TABLE}: expected ids 0 to 92, found {len(rows)} rows")
    return [rows[i] for i in range(93)]


def eq(prefix, low_cut=None, low_shelf=None, peak=None, high_shelf=None, high_cut=None):
    """Settings of one equaliser block ("EQ", "In-EQ" or "Decay"); a band given as None keeps its
    defaults, False switches it off, a tuple switches it on with these values:
    low_cut (frequency[, slope]), low_shelf (frequency, gain or time[, slope]),
    peak (frequency, gain or time, bandwidth), high_shelf (frequency, gain or time[, slope]),
    high_cut (frequency[, slope])."""
    level = "Time" if prefix == "Decay" else "Gain"
    out = {}

    def band(name, values, fields):
        if values is None:
            return
        out[f"{prefix} {name} Enable"] = 0 if values is False else 1
        if values is not False:
            for field, value in zip(fields, values):
                out[f"{prefix} {name} {field}"] = value

    band("Low Cut", low_cut, ["Frequency", "Slope"])
    band("Low Shelf", low_shelf, ["Frequency", level, "Slope"])
    band("Peak", peak, ["Frequency", level, "BandWidth"])
    band("High Shelf", high_shelf, ["Frequency", level, "Slope"])
    band("High Cut", high_cut, ["Frequency", "Slope"])
    return out


def preset(algorithm, early_reflections, time, size, pre_delay, **more):
    settings = {
        "Algorithm": ALGORITHMS[algorithm],
        "EarlyReflectionsType": EARLY_REFLECTIONS[early_reflections],
        "Reverb Time": time,
        "Room Size": size,
        "Pre-Delay": pre_delay,
    }
    for key, value in more.items():
        if isinstance(value, dict):
            settings.update(value)
        else:
            settings[key.replace("_", " ")] = value
    return settings


# Every preset is a 100 % wet return for an aux send (the dry signal stays muted, as by default). The
# output equaliser trims mud and fizz from the return; the decay equaliser sets how fast lows and highs
# die away relative to the reverb time. "Reverb Level" matches the return's loudness across the set (the
# energy of a long pink-noise burst's wet answer, as tests/plugin/FactoryPresetSoundTest.cpp measures it),
# so that stepping through presets needs no fader ride; re-match it when a preset's sound changes.
# "Modulation Depth" moves the delay network's input (the spectral algorithm ignores it): outside the special
# effects it stays at 5 Hz, where a held tone keeps its pitch and the network's top end stays smooth (deeper
# settings colour its highs with a broad ripple of several dB).
# Halls, rooms and chambers keep a held tone within 4 cents of its pitch. The spectral algorithm cannot: it
# resynthesises its tail from fresh noise every 50 ms hop, which widens a tone by 5 to 15 cents in anything
# longer than a small room, whatever its settings. So only the two shortest rooms use it; the other halls,
# rooms and chambers use the delay network, whose decay equaliser has shelves only (its low cut, peak and
# high cut act on the spectral algorithm alone). The network's own output starts one delay round after the
# hit; its onset in the early response fills that time, so any reflection pattern joins its tail without a
# gap. The network's decay shelves turn half an octave inside their frequency (a low shelf's corner lies at
# 1.41 times it), so a shortened low end is set at 200 Hz or below: at 300 Hz and 70 % it already shortens
# the 500 Hz octave to 0.89 of the Reverb Time, and the mid band (500 Hz and 1 kHz) must keep it within 5 %.
PRESETS = {
    "Rooms": {
        "Vocal Booth": preset(SPECTRAL, "Room", 0.5, 5, 0, Reverb_Level=2.5, ER_Boost=-2,
                              eqs=eq("EQ", low_cut=(150,), high_shelf=(6000, -3), high_cut=(9000,)),
                              decay=eq("Decay", high_shelf=(3500, 55), high_cut=(5000,))),
        "Small Room": preset(SPECTRAL, "Wide (short)", 0.6, 20, 2, Reverb_Level=3, ER_Boost=-1, Modulation_Depth=5,
                             eqs=eq("EQ", low_cut=(120,), high_shelf=(6000, -3), high_cut=(8500,)),
                             decay=eq("Decay", high_shelf=(3500, 60), high_cut=(6000,))),
        "Drum Room": preset(FDN, "Tiled", 0.9, 30, 4, Reverb_Level=1.2, ER_Boost=8,
                            eqs=eq("EQ", low_cut=(100,), peak=(400, -2.5, 1.2), high_shelf=(6000, -3),
                                   high_cut=(10000,)),
                            decay=eq("Decay", high_shelf=(4000, 60), high_cut=False)),
        "Live Room": preset(FDN, "Digital 2 (long)", 1.2, 50, 6, Reverb_Level=-0.4, ER_Boost=7, Spread=110,
                            eqs=eq("EQ", low_cut=(90,), high_cut=(9500,)),
                            decay=eq("Decay", high_shelf=(4000, 65), high_cut=False)),
        "Studio A": preset(FDN, "Digital 1 (short)", 0.8, 10, 3, Reverb_Level=1.1, ER_Boost=6, Dispersion=20,
                           eqs=eq("EQ", low_cut=(110,), high_shelf=(6000, -3), high_cut=(11000,)),
                           decay=eq("Decay", high_shelf=(3500, 60), high_cut=False)),
    },
    "Halls": {
        "Recital Hall": preset(FDN, "Hall (far)", 1.6, 55, 12, Reverb_Level=0.7, ER_Boost=-1, Modulation_Depth=5,
                               Modulation_Rate=0.7,
                               eqs=eq("EQ", low_cut=(80,), high_cut=(8000,)),
                               decay=eq("Decay", low_shelf=(150, 110), high_shelf=(4000, 65), high_cut=False)),
        "Concert Hall": preset(FDN, "Hall (far)", 2.2, 70, 20, Reverb_Level=0, ER_Boost=-2, Modulation_Depth=5,
                               Modulation_Rate=0.6,
                               eqs=eq("EQ", low_cut=(70,), high_cut=(7500,)),
                               decay=eq("Decay", low_shelf=(250, 120), high_shelf=(3500, 60), high_cut=False)),
        "Large Hall": preset(FDN, "Hall (far)", 3.0, 85, 28, Reverb_Level=-0.7, ER_Boost=-3, Modulation_Depth=5,
                             Modulation_Rate=0.5, Spread=120,
                             eqs=eq("EQ", low_cut=(60,), high_cut=(7000,)),
                             decay=eq("Decay", low_shelf=(150, 115), high_shelf=(3000, 60), high_cut=False)),
        "Vocal Hall": preset(FDN, "Hall (far)", 1.9, 60, 35, Reverb_Level=2.4, ER_Boost=-4, Modulation_Depth=5,
                             eqs=eq("EQ", low_cut=(200,), peak=(350, -2, 1), high_cut=(10000,)),
                             decay=eq("Decay", high_shelf=(4000, 65), high_cut=False)),
        "Scoring Stage": preset(FDN, "Digital 2 (long)", 2.6, 80, 15, Reverb_Level=-1.5, ER_Boost=2, Spread=115,
                                Modulation_Depth=5,
                                eqs=eq("EQ", low_cut=(50,), high_cut=(9000,)),
                                decay=eq("Decay", low_shelf=(150, 110), high_shelf=(4000, 65), high_cut=False)),
        "Cathedral": preset(FDN, "Digital 2 (long)", 6.5, 100, 40, Reverb_Level=-3.1, ER_Boost=-6, Spread=110,
                            Modulation_Depth=5, Modulation_Rate=0.4,
                            eqs=eq("EQ", low_cut=(60,), high_cut=(6000,)),
                            decay=eq("Decay", low_shelf=(150, 115), high_shelf=(2500, 55), high_cut=False)),
    },
    "Chambers and Plates": {
        "Echo Chamber": preset(FDN, "Hall (far)", 1.4, 45, 8, Reverb_Level=0.4, ER_Boost=1, Dispersion=25,
                               eqs=eq("EQ", low_cut=(120,), peak=(1500, 1.5, 1.5), high_cut=(8000,)),
                               decay=eq("Decay", high_shelf=(4000, 65), high_cut=(6000,))),
        "Vocal Chamber": preset(FDN, "Hall (middle)", 1.8, 0, 25, Reverb_Level=-3.2, ER_Boost=4, Modulation_Depth=5,
                                eqs=eq("EQ", low_cut=(180,), high_cut=(10000,)),
                                decay=eq("Decay", high_shelf=(5000, 70), high_cut=False)),
        "Mono Plate": preset(FDN, "Mono plate", 1.5, 30, 10, Reverb_Level=-1.9, Spread=40, Dispersion=50,
                             Modulation_Depth=5,
                             eqs=eq("EQ", low_cut=(150,), high_cut=(12000,)),
                             decay=eq("Decay", high_shelf=(6000, 80), high_cut=(9000,))),
        "Bright Plate": preset(FDN, "Stereo plate", 1.8, 35, 15, Reverb_Level=-4.8, ER_Boost=3, Dispersion=60, Modulation_Depth=5,
                               eqs=eq("EQ", low_cut=(160,), high_shelf=(6000, 3), high_cut=(14000,)),
                               decay=eq("Decay", high_cut=False)),
        "Vocal Plate": preset(SPECTRAL, "Chamber", 2.2, 40, 30, Reverb_Level=-2.5, Dispersion=45,
                              Modulation_Depth=5,
                              Modulation_Rate=0.8,
                              eqs=eq("EQ", low_cut=(180,), peak=(300, -2, 1), high_cut=(12000,)),
                              decay=eq("Decay", high_shelf=(6000, 85), high_cut=False)),
        "Snare Plate": preset(FDN, "Mono plate", 1.1, 25, 0, Reverb_Level=-3, ER_Boost=2, Dispersion=55,
                              eqs=eq("EQ", low_cut=(250,), peak=(5000, 2, 1.5), high_cut=(13000,)),
                              decay=eq("Decay", low_shelf=(200, 70), high_shelf=(6000, 75), high_cut=(10000,))),
    },
    "Special Effects": {
        "Reverse Swell": preset(SPECTRAL, "Reverse", 3.5, 70, 60, ER_Boost=3, Bloom=180,
                                eqs=eq("EQ", low_cut=(150,), high_cut=(8000,)),
                                decay=eq("Decay", high_cut=(5000,))),
        "Open Air": preset(SPECTRAL, "Outdoor", 0.8, 70, 25, Reverb_Level=4.5, ER_Boost=-2,
                           eqs=eq("EQ", low_cut=(100,), high_cut=(7000,)),
                           decay=eq("Decay", high_cut=(4000,))),
        "Canyon": preset(FDN, "Digital 2 (long)", 4.0, 100, 120, Reverb_Level=-1.3, ER_Boost=0, Spread=150,
                         eqs=eq("EQ", low_cut=(120,), high_cut=(6000,)),
                         decay=eq("Decay", high_shelf=(3000, 60), high_cut=(3000,))),
        # Freeze stays off: a frozen reverb takes no input, so the preset would load as silence.
        "Endless Pad": preset(SPECTRAL, "Wide (long)", 20, 100, 0, Reverb_Level=-6.5, ER_Mute=1,
                              Modulation_Depth=25, Modulation_Rate=0.3,
                              eqs=eq("EQ", low_cut=(150,), high_cut=(7000,)),
                              decay=eq("Decay", high_cut=(4000,))),
        "Swirling Space": preset(SPECTRAL, "Wide (medium)", 5.0, 90, 30, Reverb_Level=-2, Swirl=60, Spread=120,
                                 Modulation_Depth=30, Modulation_Rate=0.5,
                                 eqs=eq("EQ", low_cut=(100,), high_cut=(8000,)),
                                 decay=eq("Decay", high_cut=(4500,))),
        "Dark Ambience": preset(SPECTRAL, "Hall (near)", 8.0, 100, 50, Reverb_Level=-1, ER_Boost=-6, Dispersion=60,
                                Bloom=160, Modulation_Depth=20, Modulation_Rate=0.4,
                                eqs=eq("EQ", low_cut=(80,), high_shelf=(3000, -4), high_cut=(4500,)),
                                decay=eq("Decay", low_shelf=(200, 120), high_cut=(2000,))),
    },
}


def number_text(value, decimals):
    """The value with at most its displayed decimals, without trailing zeros."""
    text = f"{value:.{decimals}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def document(table, settings):
    by_name = {row["name"]: i for i, row in enumerate(table)}
    values = [row["default"] for row in table]
    for name, value in settings.items():
        if name not in by_name:
            raise ValueError(f"unknown parameter {name!r}")
        row = table[by_name[name]]
        rounded = round(float(value), row["decimals"])
        if not row["min"] <= rounded <= row["max"]:
            raise ValueError(f"{name} = {value} is outside {row['min']}..{row['max']}")
        values[by_name[name]] = rounded

    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<Preset>",
             f"  <ParameterSettings processor-id={quoteattr(PROCESSOR_ID)}>"]
    for i, row in enumerate(table):
        lines.append(f"    <Parameter id=\"{i}\" unit={quoteattr(row['unit'])} "
                     f"value=\"{number_text(values[i], row['decimals'])}\" name={quoteattr(row['name'])}/>")
    lines += ["  </ParameterSettings>", "  <CustomData/>", "</Preset>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only compare with the files on disk")
    args = parser.parse_args()

    table = read_table()
    wanted = {}
    for folder, presets in PRESETS.items():
        for name, settings in presets.items():
            try:
                wanted[OUTPUT / folder / f"{name}.xml"] = document(table, settings)
            except ValueError as error:
                sys.exit(f"{folder}/{name}: {error}")

    existing = set(OUTPUT.glob("*/*.xml")) if OUTPUT.is_dir() else set()
    stale = sorted(existing - set(wanted))
    changed = sorted(p for p, text in wanted.items()
                     if not p.is_file() or p.read_text(encoding="utf-8") != text)
    if args.check:
        for p in stale + changed:
            print(f"out of date: {p.relative_to(ROOT)}")
        return 1 if stale or changed else 0

    for p in stale:
        p.unlink()
    for p in changed:
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(wanted[p], encoding="utf-8")
    for folder in OUTPUT.iterdir():
        if folder.is_dir() and not any(folder.iterdir()):
            folder.rmdir()
    print(f"{len(wanted)} presets in {OUTPUT.relative_to(ROOT)} ({len(changed)} written, {len(stale)} removed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
