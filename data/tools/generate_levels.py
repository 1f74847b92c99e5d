#!/usr/bin/env python3
"""Lays out the shipped levels in the form the game writes them.

Every level comes from here: a table of per-level numbers (road length, lowest difficulty
modifier, block strength, finale) and a seeded layout of rows of blocks, barrels and road
enemies, then the tuning the balance lab recorded for it (level_tuning.json beside this script:
the factors `quarrow balance --tune` scaled the blocks' hit points by, round after round, and
the `levelPercent` and road length it settled on). The result is data/levels.json, byte for
byte; --check says whether it still is.

    python3 data/tools/generate_levels.py --check              # fails if levels.json differs
    python3 data/tools/generate_levels.py --untuned FILE       # the layout before the lab's tuning
    python3 data/tools/generate_levels.py --out FILE           # the layout with the tuning

To change the design: change the table, write the untuned layout, let the lab tune it
(`quarrow balance --tune --library FILE --into data/levels.json --record
data/tools/level_tuning.json`, which starts a fresh record), and check.
Run without an option it only says what it would make: it never writes over levels.json.
"""
import argparse
import decimal
import json
import pathlib
import random
import struct
import sys

LANES = [-2.4, -1.2, 0.0, 1.2, 2.4]  # five lanes across the road, which runs from -3 to 3
LEVEL_COUNT = 60                     # the shipped levels
FIRST_DESIGN = 30                    # levels 1-30 keep the curve of the first design; 31-60 go on from it
MAX_LEVELS = 60
DEFAULT_ROW_DPS = 8.0                # the first-run main row 2, 4, 2: shots per second, 1 damage each
FULL_ROW_DPS = 320.0                 # five muzzles of 64
HOOK_AT = 56.0                       # level 1's wall: 7 s into the run
HOOK_COINS = 3                       # what each of its blocks bursts into
HP_PER_COIN = 200                    # a late block pays 2 to 4 coins: with a block at 30 the main row
                                     # grows about a block a level and is not full before level 60
BOSS_ROAD = 370                      # longest road that ends in a boss
CROWD_ROAD = 290                     # longest road that ends in a crowd
CROWD_SPAWN_SECONDS = 22.0           # the longest a crowd keeps coming after level 30


# ---- numbers written as the game writes 32-bit floats ----------------------------------------

def f32(value):
    """Shortest text that reads back to the same 32-bit float, '.0' added to whole numbers."""
    bits = struct.pack('<f', value)
    single = struct.unpack('<f', bits)[0]
    if single == 0:
        return '-0.0' if bits[3] & 0x80 else '0.0'
    for precision in range(1, 10):
        text = '%.*g' % (precision, single)
        if struct.pack('<f', float(text)) == bits:
            break
    number = decimal.Decimal(text)
    fixed = format(number, 'f')
    sign, digits, exponent = number.normalize().as_tuple()
    mantissa = ''.join(map(str, digits))
    sci_exponent = len(digits) - 1 + exponent
    sci = ('-' if sign else '') + mantissa[0] + ('.' + mantissa[1:] if len(mantissa) > 1 else '') + \
        'e' + ('-' if sci_exponent < 0 else '+') + '%02d' % abs(sci_exponent)
    out = fixed if len(fixed) <= len(sci) else sci
    if '.' not in out and 'e' not in out:
        out += '.0'
    return out


def record(fields):
    parts = []
    for key, value in fields:
        if isinstance(value, float):
            text = f32(value)
        elif isinstance(value, (list, tuple)):
            text = '[' + ', '.join(f32(v) for v in value) + ']'
        elif value is None:
            text = 'null'
        elif isinstance(value, str):
            text = '"' + value + '"'
        else:
            text = str(value)
        parts.append('"%s": %s' % (key, text))
    return '{' + ', '.join(parts) + '}'


def record_list(name, items, indent):
    pad = ' ' * indent
    if not items:
        return '%s"%s": []' % (pad, name)
    inner = ',\n'.join(pad + '  ' + record(item) for item in items)
    return '%s"%s": [\n%s\n%s]' % (pad, name, inner, pad)


def format_library(levels):
    out = ['{', '  "Levels": [']
    for i, level in enumerate(levels):
        lines = [
            record_list('blocks', [[('hp', b['hp']), ('offset', [b['x'], 0.0]), ('distanceInPercent', b['p']),
                                    ('coinsAmount', b['coins'])] for b in level['blocks']], 6),
            record_list('barrels', [[('hp', 1), ('radius', 5.0), ('positionOffset', b['x']),
                                     ('positionPercent', b['p'])] for b in level['barrels']], 6),
            record_list('enemys', [[('hp', e['hp']), ('offsetOnMap', e['x']), ('moveSpeed', e['speed']),
                                    ('positionInPercent', e['p'])] for e in level['enemys']], 6),
            '      "bossData": ' + (record(level['boss']) if level['boss'] else 'null'),
            '      "crowdData": ' + (record(level['crowd']) if level['crowd'] else 'null'),
            '      "endGameType": "%s"' % level['end'],
            '      "levelSize": %d' % level['size'],
            '      "levelPercent": ' + f32(level['percent']),
        ]
        out.append('    {')
        out.append(',\n'.join(lines))
        out.append('    }' + (',' if i + 1 < len(levels) else ''))
    out += ['  ]', '}']
    return '\n'.join(out) + '\n'


# ---- the design ------------------------------------------------------------------------------

def lerp(a, b, t):
    return a + (b - a) * t


def round_half_even(x):
    return int(decimal.Decimal(repr(x)).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_EVEN))


def scaled(hp, percent):
    """What a block of hp shows for a new player's gun (the modifier is the level's lowest)."""
    return round_half_even(struct.unpack('<f', struct.pack('<f', hp * percent))[0])


def coins_for(hp):
    """A block pays a coin and one more for every HP_PER_COIN of its full-strength hit points."""
    return 1 + hp // HP_PER_COIN


def level_numbers(i):
    if i < FIRST_DESIGN:
        t = i / (FIRST_DESIGN - 1)
        base, spacing = lerp(24, 330, t ** 1.15), lerp(32, 18, t)
    else:                                                    # the second thirty: tougher, denser
        t = (i - FIRST_DESIGN) / (MAX_LEVELS - FIRST_DESIGN - 1)
        base, spacing = lerp(340, 480, t) * tension(i), lerp(18, 16, t) / tension(i) ** 0.5
    # The road grows with the first levels, then stops where a won run of an average player
    # passes a minute: the runner covers about 8 units a second, and a crowd finale lasts
    # longer than a boss's, so crowd roads stop shorter. Rows keep their spacing: a shorter
    # road has fewer rows, not rows packed closer.
    size = min(600, 200 + 20 * i) if i >= 3 else 200 + 10 * i
    size = min(size, BOSS_ROAD if i % 2 == 0 else CROWD_ROAD)
    if i == 1:
        size = 180                                           # a crowd finale on the second road: under 40 s
    return {
        'size': size,
        # The floor rises more slowly after level 30: an economy there gives about half a full row.
        'percent': round(min(0.6, 0.05 + 0.012 * i), 3) if i < FIRST_DESIGN else round(0.41 + 0.0048 * (i - FIRST_DESIGN), 3),
        'base': int(round(base)),                            # a typical wall block at full strength
        'spacing': spacing,                                  # world units between rows
        'end': 'boss' if i % 2 == 0 else 'crowd',
    }


# Crowds of the first levels set in the level editor: the weakest gun meets crowd enemies of 9
# to 13 hit points, rising level by level, so the last of them come down the road.
CROWD_HP_SET = {1: 145, 3: 105, 5: 82, 7: 71, 9: 64, 11: 58, 13: 54, 15: 52, 17: 48, 19: 47}


ROW_KINDS_EARLY = [('single', 4), ('pair', 3), ('three', 2)]
ROW_KINDS_MID = [('single', 2), ('pair', 3), ('three', 2), ('gate', 2), ('wall', 2), ('barrelwall', 1)]
ROW_KINDS_LATE = [('single', 1), ('pair', 2), ('three', 2), ('gate', 3), ('wall', 3), ('barrelwall', 2),
                  ('column', 1)]


# The second thirty: three chapters of ten, each bringing one new way to combine what the road
# already has, first met alone on the chapter's opening level and then mixed with the rest.
#   31-40 guards:   a gate whose open lane a road enemy holds, and zigzags (two gates open on
#                   opposite edges, one after the other);
#   41-50 barrels:  columns with a barrel in front that takes their first blocks, and double
#                   walls whose weak blocks stand in different lanes;
#   51-60 gauntlet: lines of road enemies across the road, and everything before mixed.
# The tension is a sawtooth of five levels: a breather, then four levels rising to a peak
# (harder blocks, closer rows, more road enemies, a tougher finale), peaks on levels 35, 40,
# ..., 60, so every chapter opens on a breather and ends on a peak.
TENSION = [0.85, 0.9, 1.0, 1.1, 1.2]
CHAPTERS = [
    ('guardedgate', [('single', 1), ('pair', 2), ('three', 2), ('gate', 2), ('wall', 3), ('barrelwall', 2),
                     ('column', 1), ('guardedgate', 3), ('zigzag', 1)]),
    ('barrelcolumn', [('single', 1), ('pair', 2), ('three', 2), ('gate', 2), ('wall', 2), ('barrelwall', 2),
                      ('column', 1), ('guardedgate', 2), ('zigzag', 1), ('barrelcolumn', 3), ('doublewall', 2)]),
    ('enemyline', [('pair', 2), ('three', 2), ('gate', 2), ('wall', 2), ('barrelwall', 1), ('guardedgate', 2),
                   ('zigzag', 2), ('barrelcolumn', 2), ('doublewall', 2), ('enemyline', 2)]),
]
ZIGZAG_APART = 12.0                  # units between a zigzag's two gates: a second and a half to cross
DOUBLE_WALL_APART = 16.0             # units between a double wall's two walls: two seconds
# Rows that reach into the next row's place, which then stays clear (what they become on a
# road's last row): the second wall can only be shot once the first is passed, and nothing may
# stand just behind a column that hides it.
TWO_ROWS = {'zigzag': 'gate', 'doublewall': 'wall', 'barrelcolumn': 'column'}
WALL_ROOM = 14.0                     # after level 30, the least road in front of a wall
LATE_WEAK_BASE = 340                 # a wall's weak block after level 30: as level 30's at most


def tension(i):
    return TENSION[(i - FIRST_DESIGN) % len(TENSION)] if i >= FIRST_DESIGN else 1.0


def chapter(i):
    """The second thirty's chapter of level index i: its new kind and its table of rows."""
    new_kind, table = CHAPTERS[(i - FIRST_DESIGN) // 10]
    if (i - FIRST_DESIGN) % 10 == 0:           # the opening level meets the new kinds once, alone
        first = {k for k, _ in table} - {k for k, _ in CHAPTERS[(i - FIRST_DESIGN) // 10 - 1][1]} \
            if i >= FIRST_DESIGN + 10 else {'guardedgate', 'zigzag'}
        table = [(k, w) for k, w in table if k not in first]
    return new_kind, table


def pick(rng, table):
    total = sum(w for _, w in table)
    roll = rng.uniform(0, total)
    for kind, weight in table:
        roll -= weight
        if roll <= 0:
            return kind
    return table[-1][0]


def make_level(i):
    n = level_numbers(i)
    rng = random.Random(7919 * (i + 1))
    size, base = n['size'], n['base']
    blocks, barrels, enemys = [], [], []
    guards = []                                # road enemies a row places: (x, units along the road)

    least = int(0.5 / n['percent']) + 1        # shows at least 1 for a new player's gun

    def block(lane_x, units, hp):
        hp = max(least, int(hp))
        blocks.append({'x': lane_x, 'p': round(units / size, 4), 'hp': hp, 'coins': coins_for(hp)})

    def strong():
        return base * rng.uniform(0.9, 1.5)

    # A wall's way through. After level 30 it stays as soft as level 30's, whatever the tension:
    # only one or two muzzles of the fan hit it, and the next row is a couple of seconds away.
    weak_base = base if i < FIRST_DESIGN else LATE_WEAK_BASE

    def weak(low=0.25, high=0.45):
        return weak_base * rng.uniform(low, high)

    start = max(30.0, 0.14 * size)
    if i < 2:
        # The hook: a few seconds in, a wall of the weakest blocks bursts into coins (on level 1
        # a barrel in front of it sets it off), and the road's rows come after it.
        z = HOOK_AT
        if i == 0:
            barrels.append({'x': 0.0, 'p': round((z - 3.0) / size, 4)})
        for lane_x in LANES:
            blocks.append({'x': lane_x, 'p': round(z / size, 4), 'hp': least, 'coins': HOOK_COINS})
        start = z + n['spacing']
    end = 0.88 * size
    rows = []
    z = start
    while z <= end:
        rows.append(z)
        z += n['spacing'] * rng.uniform(0.9, 1.1)

    table = ROW_KINDS_EARLY if i < 2 else ROW_KINDS_MID if i < 10 else ROW_KINDS_LATE
    debut = None
    if i >= FIRST_DESIGN:
        new_kind, table = chapter(i)
        if (i - FIRST_DESIGN) % 10 == 0:
            debut = len(rows) // 2             # the chapter's new kind, in the middle of its opening road
    barrel_walls_left = 0 if i < 2 else 1 if i < 6 else 99
    taken = set()                              # rows a zigzag's or a double wall's second half stands in
    for index, z in enumerate(rows):
        if index in taken:
            continue
        last = index == len(rows) - 1
        kind = pick(rng, table)
        if i < 2 and last:
            kind = 'wall'                      # the first levels end their road with one easy wall
        if i == 2 and last:
            kind = 'barrelwall'                # the first barrel: a wall it clears
        if index == debut:
            kind = new_kind
        if kind in TWO_ROWS or (kind == 'column' and i >= FIRST_DESIGN):
            if last or index + 1 == debut:
                kind = TWO_ROWS.get(kind, kind)
            else:
                taken.add(index + 1)           # the row after it stays clear: room to cross over
        if kind == 'barrelwall':
            if barrel_walls_left == 0:
                kind = 'wall'
            else:
                barrel_walls_left -= 1
        lanes = list(range(5))
        if kind == 'single':
            block(LANES[rng.choice(lanes)], z, base * rng.uniform(0.5, 1.1))
        elif kind == 'pair':
            for lane in rng.sample(lanes, 2):
                block(LANES[lane], z, base * rng.uniform(0.5, 1.2))
        elif kind == 'three':
            for lane in sorted(rng.sample(lanes, 3)):
                block(LANES[lane], z, base * rng.uniform(0.6, 1.3))
        elif kind == 'gate':                   # four blocks, one open edge lane
            gap = rng.choice([0, 4])
            for lane in lanes:
                if lane != gap:
                    block(LANES[lane], z, strong())
        elif kind in ('wall', 'barrelwall'):   # the whole road; one weak block to break
            weak_lane = rng.choice(lanes)
            for lane in lanes:
                block(LANES[lane], z, weak() if lane == weak_lane else strong())
            if kind == 'barrelwall':
                barrels.append({'x': rng.choice([-1.2, 0.0, 1.2]), 'p': round((z - 3.0) / size, 4)})
        elif kind in ('column', 'barrelcolumn'):   # one lane filled for a stretch
            lane = rng.choice(lanes)
            for k in range(3):
                block(LANES[lane], z + 6.0 * k, base * rng.uniform(0.8, 1.4))
            if kind == 'barrelcolumn':         # its blast takes the column's first block
                barrels.append({'x': LANES[lane], 'p': round((z - 3.0) / size, 4)})
        elif kind == 'guardedgate':            # a gate, and a road enemy holding its open lane
            gap = rng.choice([0, 4])
            for lane in lanes:
                if lane != gap:
                    block(LANES[lane], z, strong())
            guards.append((LANES[gap], z + 6.0))
        elif kind == 'zigzag':                 # two gates open on opposite edges
            gap = rng.choice([0, 4])
            for row_z, open_lane in ((z, gap), (z + ZIGZAG_APART, 4 - gap)):
                for lane in lanes:
                    if lane != open_lane:
                        block(LANES[lane], row_z, strong())
        elif kind == 'doublewall':             # two walls, the second's weak block a lane aside
            first = rng.choice(lanes)
            second = rng.choice([lane for lane in lanes if abs(lane - first) == 1])
            for lane in lanes:
                block(LANES[lane], z, weak() if lane == first else strong())
            for lane in lanes:                 # shot only once through the first: softer
                block(LANES[lane], z + DOUBLE_WALL_APART, weak(0.1, 0.2) if lane == second else strong())
        elif kind == 'enemyline':              # road enemies across the road, no blocks
            for lane in sorted(rng.sample(lanes, 3)):
                guards.append((LANES[lane], z))

    # Loose barrels from level 7 on, in front of rows with blocks to catch.
    if i >= 6:
        for z in rng.sample(rows[1:-1], min(len(rows) - 2, 1 + (i - 6) // 6)):
            barrels.append({'x': rng.choice([-1.2, 0.0, 1.2]), 'p': round((z - 4.0) / size, 4)})

    # Road enemies from level 4 on, in the gaps between rows past the first quarter.
    if i >= 3:
        count = 1 if i == 3 else min(8, 2 + (i - 4) // 3)
        if i >= FIRST_DESIGN:
            count = int(round(7 * tension(i)))
        gaps = [(a + b) / 2 for a, b in zip(rows, rows[1:]) if a >= 0.25 * size]
        for z in sorted(rng.sample(gaps, min(count, len(gaps)))):
            enemys.append({'x': rng.choice(LANES), 'p': round(z / size, 4),
                           'hp': 2 + i // 4, 'speed': min(5, 2 + i // 8)})

    for x, z in guards:
        enemys.append({'x': x, 'p': round(z / size, 4), 'hp': 2 + i // 4, 'speed': min(5, 2 + i // 8)})
    if guards:
        enemys.sort(key=lambda e: e['p'])
    blocks.sort(key=lambda b: b['p'])          # the level editor stores blocks along the road
    barrels.sort(key=lambda b: b['p'])
    boss = crowd = None
    if i < FIRST_DESIGN:
        t = i / (FIRST_DESIGN - 1)
        boss_hp, shots_apart, volley, bullets_apart = lerp(16, 300, t ** 1.1), lerp(3.0, 1.6, t), 2 + (i * 4) // FIRST_DESIGN, lerp(0.6, 0.3, t)
        crowd_hp, crowd_speed, spawn, count = lerp(5, 60, t ** 1.1), lerp(2.5, 4.0, t), lerp(0.7, 0.45, t), lerp(12, 50, t)
    else:
        t = (i - FIRST_DESIGN) / (MAX_LEVELS - FIRST_DESIGN - 1)
        # Bosses grow tougher, a bullet more in each chapter's volleys. Crowds grow tougher but
        # neither faster (an average player cannot hold a crowd faster than level 30's) nor much
        # longer: a crowd of level 30's 22 s of spawning on a 290-unit road already makes a
        # won run of about 55 s.
        boss_hp, shots_apart, volley, bullets_apart = lerp(300, 450, t) * tension(i), lerp(1.6, 1.4, t), 5 + (i - FIRST_DESIGN) // 10, lerp(0.3, 0.26, t)
        crowd_hp, crowd_speed, spawn = lerp(60, 76, t), 4.0, lerp(0.45, 0.42, t)
        count = min(lerp(46, 50, t) * tension(i) ** 0.5, CROWD_SPAWN_SECONDS / spawn)
    if n['end'] == 'boss':
        boss = [('hp', int(round(boss_hp))), ('delayBetweenShoots', round(shots_apart, 2)),
                ('bulletPerShotCount', volley), ('delayBetweenBulletSpawn', round(bullets_apart, 2))]
    else:
        crowd = [('hp', CROWD_HP_SET.get(i, int(round(crowd_hp)))), ('speed', round(crowd_speed, 2)),
                 ('spawnDelay', round(spawn, 2)), ('count', int(round(count)))]
    return {'blocks': blocks, 'barrels': barrels, 'enemys': enemys, 'boss': boss, 'crowd': crowd,
            'end': n['end'], 'size': size, 'percent': n['percent']}


def check(levels):
    """The promises of the design, in numbers."""
    for number, level in enumerate(levels, start=1):
        percent = level['percent']
        for b in level['blocks']:
            assert -3 <= b['x'] <= 3 and 0 < b['p'] < 0.95, (number, b)
            assert scaled(b['hp'], percent) >= 1, ('a new player would see a block of 0', number, b)
        rows = {}
        for b in level['blocks']:
            rows.setdefault(b['p'], []).append(b)
        for p, row in rows.items():
            if len(row) == 5:                  # a wall: its weak block must fall in time
                weakest = min(b['hp'] for b in row)
                assert weakest / FULL_ROW_DPS <= 0.7, ('wall too strong for a full row', number, weakest)
                if number <= 6:
                    assert scaled(weakest, percent) / DEFAULT_ROW_DPS <= 0.75, \
                        ('wall too strong for the first-run row', number, weakest)
        if number > FIRST_DESIGN:              # room to find a wall's weak block: 14 units, 1.75 s
            along = sorted(rows)
            for before, at in zip(along, along[1:]):
                if len(rows[at]) == 5:
                    assert (at - before) * level['size'] >= WALL_ROOM - 0.05, \
                        ('a wall right behind another row', number, round((at - before) * level['size'], 1))
        if number < 3:                         # only the hook's barrel before level 3
            assert len(level['barrels']) <= (1 if number == 1 else 0), number
        if number < 4:
            assert not level['enemys'], number


# ---- the lab's tuning ------------------------------------------------------------------------

def f32_value(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def apply_tuning(levels, tuning):
    """The changes `quarrow balance --tune` made, as it made them: each round's factor on every
    block's hit points (at least 1, rounded half to even, in double precision), then the
    levelPercent and road length it left. A resized road keeps every object at its percent."""
    if len(tuning) > len(levels):
        sys.exit('level_tuning.json tunes %d levels; the table makes %d' % (len(tuning), len(levels)))
    for record in tuning:
        level = levels[record['level'] - 1]
        for factor in record['hpScales']:
            for b in level['blocks']:
                b['hp'] = max(1, round(b['hp'] * factor))
        # A designer's move of a row's weak block to another lane: the two blocks trade hit points.
        for a, b in record.get('swapHp', []):
            blocks = level['blocks']
            blocks[a]['hp'], blocks[b]['hp'] = blocks[b]['hp'], blocks[a]['hp']
            blocks[a]['coins'], blocks[b]['coins'] = blocks[b]['coins'], blocks[a]['coins']
        level['percent'] = f32_value(record['levelPercent'])
        level['size'] = record['levelSize']
    if tuning:
        keep_shipping_rules(levels)
    return levels


def keep_shipping_rules(levels):
    """What the lab raises after its last round: no block shows 0 to the weakest gun, and a
    crowd enemy takes at least 6 of its hits and no fewer than an earlier level's crowd."""
    crowd_before = 6
    for level in levels:
        least = 1
        while scaled(least, level['percent']) < 1:
            least += 1
        for b in level['blocks']:
            b['hp'] = max(b['hp'], least)
        if level['crowd']:
            crowd = dict(level['crowd'])
            while scaled(crowd['hp'], level['percent']) < crowd_before:
                crowd['hp'] += 1
            crowd_before = max(crowd_before, scaled(crowd['hp'], level['percent']))
            level['crowd'] = list(crowd.items())


def write(path, text):
    temp = path.with_name(path.name + '.tmp')
    temp.write_text(text)
    temp.replace(path)


def main():
    parser = argparse.ArgumentParser(description='Lays out the shipped levels (see the top of this file).')
    parser.add_argument('--check', action='store_true', help='fail if data/levels.json differs from the tuned layout')
    parser.add_argument('--untuned', metavar='FILE', help='write the layout before the lab\'s tuning to FILE')
    parser.add_argument('--out', metavar='FILE', help='write the tuned layout to FILE')
    parser.add_argument('--count', type=int, default=LEVEL_COUNT, help='levels to lay out (at most %d)' % MAX_LEVELS)
    parser.add_argument('--levels', metavar='FILE', help='the library --check compares (default data/levels.json)')
    parser.add_argument('--tuning', metavar='FILE', help='the lab\'s record (default level_tuning.json beside this script)')
    args = parser.parse_args()
    here = pathlib.Path(__file__).resolve().parent
    shipped = pathlib.Path(args.levels) if args.levels else here.parent / 'levels.json'
    if not 1 <= args.count <= MAX_LEVELS:
        sys.exit('--count expects 1 to %d levels' % MAX_LEVELS)
    levels = [make_level(i) for i in range(args.count)]
    check(levels)
    if args.untuned:
        write(pathlib.Path(args.untuned), format_library(levels))
    tuning_path = pathlib.Path(args.tuning) if args.tuning else here / 'level_tuning.json'
    tuning = json.loads(tuning_path.read_text())['levels'] if tuning_path.exists() else []
    text = format_library(apply_tuning(levels, tuning))
    if args.out:
        out = pathlib.Path(args.out)
        if out.resolve() == shipped.resolve() and shipped.exists() and shipped.read_text() != text:
            sys.exit('levels.json differs from the tuned layout: it has been edited since; refusing to write over it')
        write(out, text)
    if args.check:
        if not shipped.exists() or shipped.read_text() != text:
            have = json.loads(shipped.read_text())['Levels'] if shipped.exists() else []
            made = json.loads(text)['Levels']
            first = next((n + 1 for n, (a, b) in enumerate(zip(have, made)) if a != b), min(len(have), len(made)) + 1)
            sys.exit('%s differs from what the generator and %s make (first at level %d)' % (shipped.name, tuning_path.name, first))
        return
    if not (args.untuned or args.out):
        blocks = sum(len(l['blocks']) for l in levels)
        print('the table makes %d levels, %d blocks, %d of them tuned by the lab; nothing written '
              '(--check, --untuned FILE or --out FILE)' % (len(levels), blocks, len(tuning)))


if __name__ == '__main__':
    main()
