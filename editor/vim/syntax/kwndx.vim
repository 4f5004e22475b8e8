" Help message files: the keyword lines (the marker @@ and a keyword),
" the title line after one (it begins with '), and the mentions of the
" buffer's keywords in the text, whole words as a viewer links them.
if exists('b:current_syntax')
  finish
endif

syntax match kwndxMarker /@@/ contained
syntax match kwndxKeywordLine /^@@.*$/ contains=kwndxMarker
syntax match kwndxTitle /\%(^@@.*\n\)\@<='.*$/

" The keywords as the buffer has them when it is read: those of two bytes
" or more, made of keyword characters, a mention each.
for s:line in getline(1, '$')
  let s:found = matchlist(s:line, '^@@\(\k\+\)\s*$')
  if !empty(s:found) && strlen(s:found[1]) >= 2
    execute 'syntax keyword kwndxMention ' . s:found[1]
  endif
endfor
unlet! s:line s:found

highlight default link kwndxMarker Special
highlight default link kwndxKeywordLine Statement
highlight default link kwndxTitle Title
highlight default link kwndxMention Underlined

let b:current_syntax = 'kwndx'
