# deb-src entries made from the machine's own apt sources, so that set-up
# fetches source packages from the archive the machine already uses, with its
# keyring, and the project names no archive of its own. Source it.

# ka_src_from_deb822 SUITE FILE: a deb-src stanza with the URIs, components
# and Signed-By of the first enabled deb stanza of FILE (deb822 format) whose
# Suites include SUITE. Prints nothing when there is none.
ka_src_from_deb822() {
  awk -v suite="$1" '
    function flush() {
      if (!done && uris != "" && enabled != "no" && (" " types " ") ~ / deb / &&
          (" " suites " ") ~ (" " suite " ")) {
        print "Types: deb-src"
        print "URIs: " uris
        print "Suites: " suite
        print "Components: " comps
        if (signed != "") print "Signed-By: " signed
        done = 1
      }
      types = uris = suites = comps = signed = enabled = key = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (key == "signed-by") signed = signed "\n" $0; next }
    {
      key = tolower(substr($0, 1, index($0, ":") - 1))
      val = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", val)
      gsub(/[ \t]+/, " ", val)
      if (key == "types") types = val
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "components") comps = val
      else if (key == "signed-by") signed = val
      else if (key == "enabled") enabled = tolower(val)
    }
    END { flush() }
  ' "$2"
}

# ka_src_from_list SUITE FILE: the first one-line "deb" entry of FILE for
# SUITE, as a "deb-src" line with the same options, URI and components.
ka_src_from_list() {
  awk -v suite="$1" '
    /^[ \t]*#/ || NF < 3 || $1 != "deb" { next }
    {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) != suite) next
      sub(/^[ \t]*deb/, "deb-src")
      print
      exit
    }
  ' "$2"
}
