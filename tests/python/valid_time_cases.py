"""Lists date-time texts with the UTC instant Python's datetime reads from them, for the valid-time readers.

The engine's valid-time unit test runs this file at test time and compares its own reading, one line per case:
`text <TAB> utc <TAB> offset seconds`, where utc is YYYY-MM-DDTHH:MM:SS (with .fraction when the text has one)
and offset is `-` for a text without one. Offsets run to 18 hours either way, the widest a fixed-offset
date-time holds; the texts cross midnight both ways, the turn of a year and 29 February.
"""
import datetime as dt
import random

UTC = dt.timezone.utc


def offset_text(seconds):
    sign = "+" if seconds >= 0 else "-"
    hours, rest = divmod(abs(seconds), 3600)
    return f"{sign}{hours:02d}:{rest // 60:02d}"


def cases():
    rng = random.Random(51)
    days = [dt.date(2024, 2, 29), dt.date(2023, 12, 31), dt.date(2024, 1, 1), dt.date(1999, 12, 31),
            dt.date(2000, 2, 29), dt.date(2100, 3, 1), dt.date(1970, 1, 1)]
    for _ in range(40):
        days.append(dt.date(rng.randint(1900, 2999), 1, 1) + dt.timedelta(days=rng.randint(0, 364)))
    for day in days:
        for _ in range(6):
            clock = dt.time(rng.randint(0, 23), rng.choice([0, 15, 30, 59]), rng.randint(0, 59))
            local = f"{day.isoformat()}T{clock.isoformat()}"
            choice = rng.randint(0, 4)
            if choice == 0:
                yield local, dt.datetime.combine(day, clock), None
                continue
            minutes = rng.choice([0, 0, 30, 45])
            seconds = rng.randint(-18, 18) * 3600 + (minutes * 60 if choice % 2 else -minutes * 60)
            seconds = max(-18 * 3600, min(18 * 3600, seconds))
            text = local + offset_text(seconds)
            parsed = dt.datetime.fromisoformat(text)
            yield text, parsed.astimezone(UTC).replace(tzinfo=None), seconds


def main():
    for text, utc, offset in cases():
        print(f"{text}\t{utc.strftime('%Y-%m-%dT%H:%M:%S')}\t{'-' if offset is None else offset}")


if __name__ == "__main__":
    main()
