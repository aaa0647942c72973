# bash completion for quiltmark-serve
_quiltmark_serve() {
  local cur prev
  _init_completion || return
  case $prev in
    --access-log) _filedir; return ;;
    --listen) COMPREPLY=($(compgen -W '127.0.0.1:8080 [::1]:8080 0.0.0.0:8080' -- "$cur")); return ;;
    --compression) COMPREPLY=($(compgen -W 'fastest smallest' -- "$cur")); return ;;
    --threads | --max-size | --max-connections | --read-timeout | --idle-timeout | --*) return ;;
  esac
  COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
}
complete -F _quiltmark_serve quiltmark-serve
