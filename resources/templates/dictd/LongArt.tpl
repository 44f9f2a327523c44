//VORA-TEMPLATE
; Full article of a dictionary imported from dictd. The article text is an HTML
; fragment of the importer's classes (hw, pron, pos, ety, sense, sub, num, ex, quote,
; src, syn, note, gram, usage, xref); this page only sets it in and styles it.
[TEMPLATESTART]
<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<style type="text/css">
body { font-family: 'DejaVu Sans', Verdana, sans-serif; font-size: 10pt; color: #1e1e1e; }
.hw { font-size: 13pt; margin-bottom: 3px; }
.hw b { color: #123a6b; }
.pron { color: #5a5a5a; }
.pos, .gram { color: #2f6b2f; font-style: italic; }
.ety, .src, .usage { color: #707070; font-size: 9pt; }
.sense { margin-top: 4px; }
.sub { margin-top: 2px; margin-left: 16px; }
.num { color: #123a6b; }
.ex { color: #3d3d75; font-style: italic; margin-left: 12px; }
.quote { color: #505050; font-style: italic; margin-left: 24px; }
.syn, .xref, .note { margin-top: 3px; color: #404040; }
.p { margin-top: 3px; }
a { color: #1a56a8; text-decoration: none; }
</style></head>
<body bgcolor="#FFFFFF">
<div class="article"><#*></div>
</body></html>
