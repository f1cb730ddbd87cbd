"""Lists zone offsets and wall-time resolutions computed by Python's zoneinfo from this machine's zone data.

The engine reads the same system zone data, so its answers must match these on every machine, whatever release
of the zone data is installed; a table computed on one machine and checked in would not (releases disagree about
future rules). The engine's ZoneOracle unit test runs this file at test time and compares its own answers, one
line per case: `zone <TAB> utc <TAB> epoch seconds <TAB> offset` or `zone <TAB> wall <TAB> local ISO time <TAB>
epoch seconds and offset`.

Instants run to about 2100, beyond the last transition the compiled zone files list, where the zone's POSIX TZ
rule applies; a few far-future instants check that the rule keeps applying centuries later.
"""
import datetime as dt
import sys
import zoneinfo

ZONES = [
    "Africa/Abidjan", "Africa/Cairo", "Africa/Casablanca", "America/Caracas", "America/Havana",
    "America/New_York", "America/Santiago", "America/Sao_Paulo", "America/St_Johns", "Antarctica/Troll",
    "Asia/Gaza", "Asia/Kathmandu", "Asia/Kolkata", "Asia/Tehran", "Australia/Lord_Howe", "Australia/Sydney",
    "Europe/Dublin", "Europe/London", "Europe/Moscow", "Europe/Oslo", "Pacific/Apia", "Pacific/Chatham",
    "Pacific/Kiritimati", "US/Pacific", "UTC", "Zulu",
]
UTC = dt.timezone.utc
EPOCH = dt.datetime(1970, 1, 1, tzinfo=UTC)
FAR_FUTURE = [dt.datetime(2999, 1, 1, 12, tzinfo=UTC), dt.datetime(2999, 7, 1, 12, tzinfo=UTC)]


def transitions(zone, start_year, end_year):
    """UTC instants (whole hours) just after each offset change between the two years."""
    found = []
    t = dt.datetime(start_year, 1, 1, tzinfo=UTC)
    end = dt.datetime(end_year, 1, 1, tzinfo=UTC)
    step = dt.timedelta(hours=6)
    previous = t.astimezone(zone).utcoffset()
    while t < end:
        nxt = t + step
        offset = nxt.astimezone(zone).utcoffset()
        if offset != previous:
            lo, hi = t, nxt
            while hi - lo > dt.timedelta(minutes=1):
                mid = lo + (hi - lo) / 2
                if mid.astimezone(zone).utcoffset() == previous:
                    lo = mid
                else:
                    hi = mid
            found.append((hi, previous, offset))
            previous = offset
        t = nxt
    return found


def generate_cases():
    lines = []
    for name in ZONES:
        zone = zoneinfo.ZoneInfo(name)
        instants = [EPOCH + dt.timedelta(days=97 * k, hours=k % 24) for k in range(0, 520)] + FAR_FUTURE
        for when, before, after in transitions(zone, 1995, 2031) + transitions(zone, 2036, 2061):
            instants += [when - dt.timedelta(minutes=30), when + dt.timedelta(minutes=30)]
            # Wall times inside the change: a gap when clocks go forward, a repeated span when they go back.
            middle = (when + (before + after) / 2).replace(tzinfo=None, second=0, microsecond=0)
            for wall in (middle, middle - dt.timedelta(hours=3), middle + dt.timedelta(hours=3)):
                utc = wall.replace(tzinfo=zone, fold=0).astimezone(UTC)
                seconds = int((utc - EPOCH).total_seconds())
                offset = int(utc.astimezone(zone).utcoffset().total_seconds())
                lines.append(f"{name}\twall\t{wall.isoformat()}\t{seconds} {offset}")
        for when in instants:
            seconds = int((when - EPOCH).total_seconds())
            offset = int(when.astimezone(zone).utcoffset().total_seconds())
            lines.append(f"{name}\tutc\t{seconds}\t{offset}")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.stdout.write(generate_cases())
