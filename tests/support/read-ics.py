#!/usr/bin/python3
# Prints, as JSON, the events of an iCalendar file as an importer reads them:
# UID, start and end (a date alone for an all-day event, a UTC instant for a
# timed one), summary, description, sequence and stamps. Read by the calendar
# file tests, so that the file is judged by a parser other than the library
# that wrote it; uses Debian's python3-icalendar.
import datetime
import json
import re
import sys

import icalendar
import icalendar.parser
import icalendar.prop

# icalendar 4.0 (Debian 12) loses an escaped backslash before "n" or "N"
# ("C:\\Núñez" in a file reads as "C:" and a line break): splitting a content
# line undoes "\\", "\," and "\;" itself, and the TEXT value is then unescaped
# again. Where that happens, the splitter is made to leave the value as it was
# written and TEXT is unescaped once, left to right; unfolding, parameters and
# dates stay the package's own.
TEXT_ESCAPE = re.compile(r"\\([\\;,nN])")
HELD_ESCAPES = {"\\\\": "\ue000", "\\,": "\ue001", "\\;": "\ue002", "\\:": "\ue003"}


def unescape_text(text):
    return TEXT_ESCAPE.sub(lambda match: "\n" if match.group(1) in "nN" else match.group(1), text)


def hold_escapes(text):
    for escaped, held in HELD_ESCAPES.items():
        text = text.replace(escaped, held)
    return text


def release_escapes(text):
    for escaped, held in HELD_ESCAPES.items():
        text = text.replace(held, escaped)
    return text


def summary_of(text):
    calendar = icalendar.Calendar.from_ical(text)
    return str(calendar.walk("VEVENT")[0].get("summary"))


PROBE = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:C:\\\\N\\, \\;\\n%2C\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
PROBE_TEXT = "C:\\N, ;\n%2C"
if summary_of(PROBE) != PROBE_TEXT:
    icalendar.parser.escape_string = hold_escapes
    icalendar.parser.unescape_string = release_escapes
    icalendar.prop.unescape_char = unescape_text
    if summary_of(PROBE) != PROBE_TEXT:
        raise SystemExit("read-ics: this icalendar reads escaped text wrongly and cannot be corrected")


def when(component, name):
    prop = component.get(name)
    if prop is None:
        return None
    value = prop.dt
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            raise SystemExit(f"{name} {value.isoformat()} has no time zone")
        return value.astimezone(datetime.timezone.utc).isoformat()
    return value.isoformat()


def event_of(component):
    start = component.get("dtstart")
    return {
        "uid": str(component.get("uid")),
        "dtstart": when(component, "dtstart"),
        "allDay": start is not None and not isinstance(start.dt, datetime.datetime),
        "dtend": when(component, "dtend"),
        "summary": str(component.get("summary")),
        "description": str(component.get("description")),
        "sequence": component.get("sequence"),
        "dtstamp": when(component, "dtstamp"),
        "lastModified": when(component, "last-modified"),
        "transparency": None if component.get("transp") is None else str(component.get("transp")),
    }


with open(sys.argv[1], "rb") as file:
    calendar = icalendar.Calendar.from_ical(file.read())
json.dump(
    {
        "method": None if calendar.get("method") is None else str(calendar.get("method")),
        "events": [event_of(component) for component in calendar.walk("VEVENT")],
    },
    sys.stdout,
)
