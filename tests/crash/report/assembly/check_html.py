"""Reads a report page with Python's own HTML parser and checks it against
the report text it was made from.

usage: check_html.py PAGE TEXT CAPTION [--button]
Exit 0 when the body gives back the text, the title is the caption and the
page ends in its identifier comment; otherwise prints what differs.
"""
import re
import sys
from html.parser import HTMLParser


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.titles = []
        self.comments = []
        self.inputs = []
        self.in_title = False
        self.after_br = False
        # The report lies between the title put in front of it and the
        # layout's next closing tag.
        self.collecting = False

    def handle_starttag(self, tag, attrs):
        self.after_br = False
        if tag == "title":
            self.in_title = True
            self.titles.append("")
        elif tag == "br" and self.collecting:
            self.parts.append("\r\n")
            self.after_br = True
        elif tag == "input":
            self.inputs.append(dict(attrs))

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
            self.collecting = True
        elif self.collecting:
            self.collecting = False
            # The layout's own indentation before its closing tag.
            if self.parts and re.fullmatch(r"(\r\n *)?", self.parts[-1]):
                self.parts.pop()

    def handle_data(self, data):
        if self.in_title:
            self.titles[-1] += data
            return
        if not self.collecting:
            return
        # The page's own line break after each <br> is no part of the text.
        if self.after_br and data.startswith("\r\n"):
            data = data[2:]
        self.after_br = False
        self.parts.append(data.replace("\xa0", " "))

    def handle_comment(self, data):
        self.comments.append(data)


def main():
    page = open(sys.argv[1], "rb").read().decode("latin-1")
    text = open(sys.argv[2], "rb").read().decode("latin-1")
    caption = sys.argv[3]
    button = "--button" in sys.argv[4:]
    reader = Reader()
    reader.feed(page)
    reader.close()
    faults = []
    body = "".join(reader.parts)
    if button:
        # The button stands on a line of its own.
        text += "\r\n"
    if body != text:
        faults.append("body %r\n  != text %r" % (body, text))
    if reader.titles != [caption]:
        faults.append("titles %r, expected [%r]" % (reader.titles, caption))
    if len(reader.comments) != 1 or not re.fullmatch(r" Bugbeacon ID: [0-9A-F]{8} ", reader.comments[0]):
        faults.append("comments %r" % reader.comments)
    if not page.endswith("-->"):
        faults.append("page does not end in its comment")
    expected_inputs = [{"type": "button", "value": "Ok", "onclick": "history.go(-1)"}] if button else []
    got_inputs = [{k: v for k, v in i.items() if k != "style"} for i in reader.inputs]
    if got_inputs != expected_inputs:
        faults.append("inputs %r" % reader.inputs)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
