//VORA-TEMPLATE
[TEMPLATESTART]
<#*>
[TRANSXSL]
*=S
[TRANSDXSL]
@TEMPLATESTART=S
[ENTITIES]
x=#233
[S]
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><SPAN><xsl:copy-of select="."/></SPAN></xsl:template>
</xsl:stylesheet>
