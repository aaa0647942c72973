# bash completion for quiltmark-render
_quiltmark_render() {
  local cur prev
  _init_completion || return
  case $prev in
    -s | --size) COMPREPLY=($(compgen -W '64 128 256 512 1024' -- "$cur")); return ;;
    -j | --jobs) COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 4)")" -- "$cur")); return ;;
    -o | --output)
      compopt -o nospace
      COMPREPLY=($(compgen -W '{value}.png {value}.svg {value}.bmp {text}.png {text}.svg {text}.bmp' -- "$cur"))
      [[ $cur == */* ]] && _filedir -d
      return ;;
    --compression) COMPREPLY=($(compgen -W 'fastest smallest' -- "$cur")); return ;;
    --text | --email) COMPREPLY=($(compgen -W '-' -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
  fi
}
complete -F _quiltmark_render quiltmark-render
