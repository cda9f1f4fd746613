#!/usr/bin/env python3
"""Reads one RFC 5322 message (the bytes a mail server stored) with Python's
standard email package and prints what a mail reader would see, as JSON."""
import email
import email.policy
import email.utils
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)


def part_info(part):
    info = {
        "type": part.get_content_type(),
        "cte": part.get("Content-Transfer-Encoding", ""),
        "cid": part.get("Content-ID", ""),
        "defects": [type(d).__name__ for d in part.defects],
    }
    if part.is_multipart():
        info["parts"] = [part_info(p) for p in part.iter_parts()]
    elif part.get_content_maintype() == "text":
        info["text"] = part.get_content()
    else:
        info["bytes"] = len(part.get_content())
        info["png"] = part.get_content()[:8] == b"\x89PNG\r\n\x1a\n"
    return info


date = msg["Date"]
from_header = msg["From"]
print(json.dumps({
    "subject": str(msg["Subject"]),
    "fromName": from_header.addresses[0].display_name,
    "fromAddress": from_header.addresses[0].addr_spec,
    "to": str(msg["To"]),
    "date": email.utils.parsedate_to_datetime(str(date)).isoformat() if date else "",
    "messageId": str(msg["Message-ID"] or ""),
    "longestLine": max(len(line) for line in raw.split(b"\r\n")),
    "eightBit": any(b > 0x7F for b in raw),
    "defects": [type(d).__name__ for d in msg.defects],
    "body": part_info(msg),
}, ensure_ascii=False))
