"""Lists Cypher temporal expressions with the answers Python's datetime and zoneinfo give for them.

The engine's TemporalOracle unit test runs this file at test time (or reads VANTREL_TEMPORAL_CASES) and
evaluates each expression, one case a line: `expression <TAB> expected`. Expected values are written in a
plain form the test renders the engine's value into:

    date YYYY-MM-DD | localdatetime YYYY-MM-DDTHH:MM:SS.nnnnnnnnn | localtime <ns of day>
    time <ns of day> <offset s> | datetime <UTC YYYY-MM-DDTHH:MM:SS.nnnnnnnnn> <offset s> <zone or ->
    duration <months> <days> <seconds> <ns> | int <n> | null | error <exact text>

Dates, ISO weeks, zone offsets and elapsed times come from the standard library on this machine's zone data;
only the engine's own conventions (error texts, the 30.436875-day month of fractional durations) are written
here, each beside the case that needs it.
"""
import datetime as dt
import random
import sys
import zoneinfo
from fractions import Fraction

from zone_cases import transitions

UTC = dt.timezone.utc
NS = 10**9
DAY_NS = 86_400 * NS
RNG = random.Random(20261216)


def iso_ns(t):
    """A naive date-time with a nanosecond count beside it, as the test renders it."""
    return f"{t.date().isoformat()}T{t.hour:02}:{t.minute:02}:{t.second:02}.{t.microsecond * 1000:09}"


def date_line(d):
    return f"date {d.isoformat()}"


def week_year_edges():
    """Years on both sides of week-53 years, of leap years, of 2000 and of the 2999 range."""
    years = set(range(1996, 2030)) | set(range(2990, 3010)) | {1, 2, 100, 400, 1582, 1900, 9998, 9999}
    years |= {RNG.randrange(1, 9999) for _ in range(60)}
    return sorted(years)


def date_cases():
    cases = []
    for y in week_year_edges():
        for d in (dt.date(y, 1, 1), dt.date(y, 1, 4), dt.date(y, 12, 28), dt.date(y, 12, 31),
                  dt.date(y, 2, 28), dt.date(y, RNG.randrange(1, 13), RNG.randrange(1, 29))):
            wy, week, wd = d.isocalendar()
            ordinal = d.timetuple().tm_yday
            quarter = (d.month - 1) // 3 + 1
            day_of_quarter = (d - dt.date(d.year, 3 * quarter - 2, 1)).days + 1
            text = d.isoformat()
            forms = [f"date('{text}')", f"date('{text.replace('-', '')}')", f"date('{y:04}-{ordinal:03}')",
                     f"date({{year: {y}, month: {d.month}, day: {d.day}}})",
                     f"date({{year: {y}, ordinalDay: {ordinal}}})",
                     f"date({{year: {y}, quarter: {quarter}, dayOfQuarter: {day_of_quarter}}})",
                     f"localdatetime({{year: {y}, month: {d.month}, day: {d.day}}})"]
            if 1 <= wy <= 9999:
                forms += [f"date('{wy:04}-W{week:02}-{wd}')", f"date('{wy:04}W{week:02}{wd}')",
                          f"date({{year: {wy}, week: {week}, dayOfWeek: {wd}}})"]
            for form in forms:
                want = date_line(d)
                if form.startswith("localdatetime"):
                    want = f"localdatetime {d.isoformat()}T00:00:00.000000000"
                cases.append((form, want))
            components = {"week": week, "weekYear": wy, "dayOfWeek": wd, "weekDay": wd, "ordinalDay": ordinal,
                          "dayOfYear": ordinal, "quarter": quarter, "dayOfQuarter": day_of_quarter,
                          "year": d.year, "month": d.month, "day": d.day}
            for name, value in components.items():
                cases.append((f"date('{text}').{name}", f"int {value}"))
        # Week 53 exists only in years whose week-year has it.
        try:
            fifty_third = dt.date.fromisocalendar(y, 53, 1)
            cases.append((f"date({{year: {y}, week: 53}})", date_line(fifty_third)))
        except ValueError:
            cases.append((f"date({{year: {y}, week: 53}})", f"error date(): week must be between 1 and 52 for {y}, got 53"))
        # 29 February and day 366.
        try:
            cases.append((f"date({{year: {y}, month: 2, day: 29}})", date_line(dt.date(y, 2, 29))))
            cases.append((f"date({{year: {y}, ordinalDay: 366}})", date_line(dt.date(y, 12, 31))))
        except ValueError:
            cases.append((f"date({{year: {y}, month: 2, day: 29}})", f"error date(): {y}-02-29 is not a valid date"))
            cases.append((f"date({{year: {y}, ordinalDay: 366}})", f"error date(): ordinalDay 366 is not a day of {y}"))
    return cases


def add_months(d, n):
    index = d.year * 12 + d.month - 1 + n
    year, month = divmod(index, 12)
    month += 1
    last = (dt.date(year + (month == 12), month % 12 + 1, 1) - dt.timedelta(days=1)).day
    return dt.date(year, month, min(d.day, last))


def arithmetic_cases():
    cases = []
    for _ in range(150):
        d = dt.date(RNG.randrange(1, 9998), RNG.randrange(1, 13), RNG.choice([1, 15, 28, 29, 30, 31][:4]))
        days, months = RNG.randrange(-4000, 4000), RNG.randrange(-400, 400)
        e = dt.date(RNG.randrange(1, 9998), RNG.randrange(1, 13), RNG.randrange(1, 29))
        try:
            cases.append((f"add_days(date('{d}'), {days})", date_line(d + dt.timedelta(days=days))))
        except OverflowError:
            pass
        if 1 <= d.year + months // 12 - 1 and d.year + months // 12 + 1 <= 9999:
            cases.append((f"add_months(date('{d}'), {months})", date_line(add_months(d, months))))
        cases.append((f"date_diff(date('{d}'), date('{e}'))", f"int {(d - e).days}"))
        monday = d - dt.timedelta(days=d.weekday())
        cases.append((f"date_truncate(date('{d}'), 'week')", date_line(monday)))
    return cases


def duration_between_line(delta_ns):
    days = abs(delta_ns) // DAY_NS * (1 if delta_ns >= 0 else -1)
    rest = delta_ns - days * DAY_NS
    seconds, nanos = divmod(rest, NS)
    return f"duration 0 {days} {seconds} {nanos}"


def zone_sample():
    return ["Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "America/Sao_Paulo",
            "Europe/Dublin", "Pacific/Chatham", "America/St_Johns", "Asia/Tehran"]


def wall_text(t):
    return f"{t.date().isoformat()}T{t.hour:02}:{t.minute:02}:{t.second:02}"


def zoned_line(wall, zone, preferred=None):
    """The instant a wall time names in a zone: the earlier reading, or the one at the preferred offset; a
    skipped wall time moves forward by the gap (Python's fold=0 reading)."""
    readings = []
    for fold in (0, 1):
        candidate = wall.replace(tzinfo=zone, fold=fold)
        utc = candidate.astimezone(UTC)
        if utc.astimezone(zone).replace(tzinfo=None) == wall:
            readings.append(utc)
    readings = sorted(set(readings))
    if readings:
        chosen = readings[0]
        for r in readings:
            if preferred is not None and r.astimezone(zone).utcoffset().total_seconds() == preferred:
                chosen = r
    else:
        chosen = wall.replace(tzinfo=zone, fold=0).astimezone(UTC)
    offset = int(chosen.astimezone(zone).utcoffset().total_seconds())
    return chosen, f"datetime {iso_ns(chosen.replace(tzinfo=None))} {offset} {zone.key}"


def zone_cases():
    cases = []
    for name in zone_sample():
        zone = zoneinfo.ZoneInfo(name)
        for when, before, after in transitions(zone, 2019, 2027):
            middle = (when + (before + after) / 2).replace(tzinfo=None, second=0, microsecond=0)
            for wall in (middle, middle - dt.timedelta(hours=2), middle + dt.timedelta(hours=2),
                         middle.replace(hour=0, minute=0)):
                utc, line = zoned_line(wall, zone)
                cases.append((f"datetime('{wall_text(wall)}[{name}]')", line))
                cases.append((f"datetime({{year: {wall.year}, month: {wall.month}, day: {wall.day}, hour: {wall.hour}, "
                              f"minute: {wall.minute}, timezone: '{name}'}})", line))
                offset = int(utc.astimezone(zone).utcoffset().total_seconds())
                cases.append((f"datetime('{wall_text(wall)}[{name}]').offsetSeconds", f"int {offset}"))
            # Differences across the change: elapsed time between zoned values, wall time between local ones.
            whole = when.replace(second=0, microsecond=0)
            a = (whole - dt.timedelta(hours=RNG.randrange(1, 60))).astimezone(zone)
            b = (whole + dt.timedelta(hours=RNG.randrange(1, 60), minutes=RNG.randrange(0, 60))).astimezone(zone)
            za, zb = f"datetime('{wall_text(a.replace(tzinfo=None))}[{name}]')", f"datetime('{wall_text(b.replace(tzinfo=None))}[{name}]')"
            # Aware values of one zone subtract as wall times in Python; elapsed time needs their UTC readings.
            elapsed = int((b.astimezone(UTC) - a.astimezone(UTC)).total_seconds()) * NS
            cases.append((f"duration.between({za}, {zb})", duration_between_line(elapsed)))
            cases.append((f"duration.between({zb}, {za})", duration_between_line(-elapsed)))
            wall_delta = int((b.replace(tzinfo=None) - a.replace(tzinfo=None)).total_seconds()) * NS
            cases.append((f"duration.between(localdatetime({za}), localdatetime({zb}))", duration_between_line(wall_delta)))
            cases.append((f"duration.inDays({za}, {zb})", f"duration 0 {int(wall_delta / DAY_NS)} 0 0"))
            cases.append((f"duration.inSeconds({za}, {zb})", f"duration 0 0 {wall_delta // NS} 0"))
            # Truncation to the day keeps the zone; midnight may itself fall into the change.
            _, midnight = zoned_line(b.replace(tzinfo=None, hour=0, minute=0, second=0), zone,
                                     preferred=int(b.utcoffset().total_seconds()))
            cases.append((f"datetime.truncate('day', {zb})", midnight))
    return cases


UNITS = ["millennium", "century", "decade", "year", "weekyear", "quarter", "month", "week", "day", "hour",
         "minute", "second", "millisecond", "microsecond"]


def truncated(t, unit, nanos):
    d = t.date()
    if unit in ("millennium", "century", "decade"):
        size = {"millennium": 1000, "century": 100, "decade": 10}[unit]
        year = d.year // size * size
        if year < 1:
            return None
        return dt.datetime(year, 1, 1), 0
    if unit == "year":
        return dt.datetime(d.year, 1, 1), 0
    if unit == "weekyear":
        wy = d.isocalendar()[0]
        return dt.datetime.combine(dt.date.fromisocalendar(wy, 1, 1), dt.time()), 0
    if unit == "quarter":
        return dt.datetime(d.year, (d.month - 1) // 3 * 3 + 1, 1), 0
    if unit == "month":
        return dt.datetime(d.year, d.month, 1), 0
    if unit == "week":
        return dt.datetime.combine(d - dt.timedelta(days=d.weekday()), dt.time()), 0
    if unit == "day":
        return dt.datetime.combine(d, dt.time()), 0
    if unit == "hour":
        return t.replace(minute=0, second=0, microsecond=0), 0
    if unit == "minute":
        return t.replace(second=0, microsecond=0), 0
    if unit == "second":
        return t.replace(microsecond=0), 0
    if unit == "millisecond":
        return t.replace(microsecond=0), nanos // 1_000_000 * 1_000_000
    return t.replace(microsecond=0), nanos // 1000 * 1000


def truncation_cases():
    cases = []
    for _ in range(60):
        t = dt.datetime(RNG.randrange(1, 9999), RNG.randrange(1, 13), RNG.randrange(1, 29), RNG.randrange(24),
                        RNG.randrange(60), RNG.randrange(60))
        if t.year == 1 and t.isocalendar()[0] == 0:
            continue
        nanos = RNG.randrange(NS)
        text = f"{wall_text(t)}.{nanos:09}"
        for unit in UNITS:
            got = truncated(t, unit, nanos)
            if got is None or got[0].year < 1:
                continue
            at, frac = got
            cases.append((f"localdatetime.truncate('{unit}', localdatetime('{text}'))",
                          f"localdatetime {iso_ns(at)[:-9]}{frac:09}"))
            if unit in ("day", "hour", "minute", "second", "millisecond", "microsecond"):
                tod = (at.hour * 3600 + at.minute * 60 + at.second) * NS + frac
                cases.append((f"localtime.truncate('{unit.upper()}', localtime('{text[11:]}'))", f"localtime {tod}"))
    return cases


def half_away_from_zero(x):
    """The engine rounds a fraction of a nanosecond half away from zero (Python's round() goes to even)."""
    magnitude = int(abs(x) + Fraction(1, 2))
    return magnitude if x >= 0 else -magnitude


def duration_line(months, days, total_ns):
    seconds, nanos = divmod(total_ns, NS)
    return f"duration {months} {days} {seconds} {nanos}"


def duration_cases():
    cases = []
    for _ in range(80):
        y, mo, w, d, h, mi, s = (RNG.randrange(0, 50) for _ in range(7))
        ms = RNG.randrange(-5000, 5000)
        text = f"P{y}Y{mo}M{w}W{d}DT{h}H{mi}M{s}S"
        total = (h * 3600 + mi * 60 + s) * NS
        cases.append((f"duration('{text}')", duration_line(y * 12 + mo, w * 7 + d, total)))
        cases.append((f"duration({{years: {y}, months: {mo}, weeks: {w}, days: {d}, hours: {h}, minutes: {mi}, "
                      f"seconds: {s}, milliseconds: {ms}}})", duration_line(y * 12 + mo, w * 7 + d, total + ms * 1_000_000)))
    # Fractions cascade downwards: a month's fraction as 30.436875 days (the engine's mean month), a day's as
    # 86,400 seconds. Binary fractions keep the float arithmetic exact.
    for months in (Fraction(1, 2), Fraction(3, 4), Fraction(-5, 2)):
        whole = int(months)
        days_f = (months - whole) * Fraction("30.436875")
        days = int(days_f)
        ns = half_away_from_zero((days_f - days) * 86_400 * NS)
        cases.append((f"duration({{months: {float(months)}}})", duration_line(whole, days, ns)))
    for secs in (Fraction(3, 2), Fraction(-3, 2), Fraction(1, 1024)):
        cases.append((f"duration({{seconds: {float(secs)}}})", duration_line(0, 0, half_away_from_zero(secs * NS))))
    cases.append(("duration('PT1.5S')", duration_line(0, 0, 3 * NS // 2)))
    cases.append(("duration('P0001-02-03T04:05:06')", duration_line(14, 3, (4 * 3600 + 5 * 60 + 6) * NS)))
    i64, i32 = 2**63 - 1, 2**31 - 1
    overflow = "error duration() {} component overflow"
    cases += [
        (f"duration({{years: {i64 // 12 + 1}}})", overflow.format("years")),
        (f"duration({{weeks: {i64 // 7 + 1}}})", overflow.format("weeks")),
        (f"duration({{hours: {i64 // 3600 + 1}}})", overflow.format("hours")),
        (f"duration({{minutes: {i64 // 60 + 1}}})", overflow.format("minutes")),
        (f"duration({{seconds: {i64}, nanoseconds: {NS}}})", overflow.format("seconds")),
        (f"duration({{days: 1e19}})", overflow.format("days")),
        (f"duration({{months: {i32 + 1}}})", "error duration() calendar months exceed the supported i32 range"),
        (f"duration({{days: {-(i32 + 2)}}})", "error duration() calendar days exceed the supported i32 range"),
        (f"duration({{months: {i32}}})", duration_line(i32, 0, 0)),
        (f"duration({{days: {-(i32 + 1)}}})", duration_line(0, -(i32 + 1), 0)),
        ("duration({fortnights: 1})", "error duration(): unknown key 'fortnights' (expected years/months/weeks/days/"
                                      "hours/minutes/seconds/milliseconds/microseconds/nanoseconds)"),
        ("duration({days: 'x'})", "error duration(): 'days' must be a number of days, got String"),
        ("duration('P1D1Y')", "error duration(): cannot parse 'P1D1Y' as an ISO-8601 duration"),
        ("duration('P')", "error duration(): cannot parse 'P' as an ISO-8601 duration"),
        ("duration({days: 1, hours: null})", duration_line(0, 1, 0)),
    ]
    return cases


def generate_cases():
    cases = date_cases() + arithmetic_cases() + zone_cases() + truncation_cases() + duration_cases()
    return "".join(f"{expression}\t{expected}\n" for expression, expected in cases)


if __name__ == "__main__":
    sys.stdout.write(generate_cases())
