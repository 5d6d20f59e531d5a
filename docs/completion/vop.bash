# Bash completion for vop: the commands, then the options of the command given (each of them
# one that `vop COMMAND --help` names), the values of the options that take a fixed set, in
# both forms ("--method lz" and "--method=lz"), folders after -C, and file names everywhere else.
_vop() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} options
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "a l t x messages --help --version" -- "$cur")
    return
  fi
  # Bash splits "--method=lz" at '=': the option is then the word before the '='.
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 3 ]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  case ${COMP_WORDS[1]} in
    a) options="--method --level --order --memory --solid --no-solid --filters --comment
                -C --directory --exclude --sfx --password-file --encrypt --encrypt-headers
                --volume --old-names --messages --codepage --no-follow --strict -j --jobs
                -q --quiet --title --text --license --path --save-path --presetup --setup
                --silent --overwrite --temp-mode --shortcut --help" ;;
    x) options="-o -y --overwrite -n --skip-existing --password-file -q --quiet --help" ;;
    t) options="--password-file -q --quiet --help" ;;
    l) options="-v --verbose --json --password-file --help" ;;
    messages) options="-o --help" ;;
    *) options="" ;;
  esac
  local values=""
  case $prev in
    --method) values="store lz ppm auto" ;;
    --filters) values="auto none" ;;
    --level) values="1 2 3 4 5" ;;
    --silent) values="0 1 2 3 4 5 6 7 8 9" ;;
    --sfx) values="windows windows-console posix" ;;
    --codepage) values="874 1250 1251 1252 1253 1254 1255 1256 1257 1258" ;;
  esac
  if [ -n "$values" ] && [ "${COMP_WORDS[1]}" = a ]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    # --sfx also takes the path of an installer program.
    [ "$prev" = --sfx ] && mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
  elif [ "${COMP_WORDS[1]}" = a ] && { [ "$prev" = -C ] || [ "$prev" = --directory ]; }; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _vop vop
