# bench/personalise.awk: the personalised reply made by awk, as a yardstick for the
# benchmark. Run with LC_ALL=C so that texts are bytes; writes to standard output. The
# benchmark gives the stamp line up to its time (stampStart) and the forms of the time
# and the date (timeFormat, dateFormat), as the tests state them.
function field(line, first, count,    text) {
  text = substr(line, first, count)
  sub(/ +$/, "", text)
  return text
}
BEGIN { RS = "\r\n"; ORS = "\r\n" }
NR <= 7 { header[NR] = $0; next }
{ body[++lines] = $0 }
END {
  rule = "\315\315\315\315\315\315\315\315\315\315\315\315\315"
  print stampStart strftime(timeFormat) ", " strftime(dateFormat) ")"
  print ""
  print "       In a Message to " field(header[5], 7, 25)
  print "       on " field(header[3], 7, 16) " in Conference " field(header[6], 44, 25)
  print "       regarding " field(header[6], 7, 25)
  print ""
  print "       " field(header[4], 7, 25) " wrote..."
  print " \311" rule "\273"
  for (i = 1; i <= lines; i++) print " \262" body[i]
  print " \310" rule "\274"
  print ""
}
