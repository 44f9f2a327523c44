//VORA-TEMPLATE
; Short form of an imported dictd article: the headword line and the first senses,
; without etymology, examples, quotations, sources and notes. The full form shows
; everything. "#061" writes the "=" that a rule name cannot hold.
[TEMPLATESTART]
<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<style type="text/css">
body { font-family: 'DejaVu Sans', Verdana, sans-serif; font-size: 9pt; color: #1e1e1e; }
.hw { font-size: 10pt; }
.hw b { color: #123a6b; }
.pron { color: #5a5a5a; }
.pos, .gram { color: #2f6b2f; font-style: italic; }
.num { color: #123a6b; }
.more { color: #707070; }
a { color: #1a56a8; text-decoration: none; }
</style></head>
<body bgcolor="#FFFFFF">
<div class="article"><#* SHORT></div>
</body></html>
[TRANSLATION]
SHORT=SHORT
[SHORT]
; Blocks that a preview can do without (the importer's blocks are never nested).
£RX:<div class#061"(?:ety|ex|quote|src|note|syn|xref|usage)">.*?</div>\n?=
; At most four blocks; a mark shows that the full form holds more.
£RX:^((?:<div[^>]*>.*?</div>\n?){4})<div.*$=$1<div class#061"more">&hellip;</div>
