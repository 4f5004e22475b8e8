;;; kwndx-lsp in Emacs with eglot, in batch mode, started by the page's
;;; own form (the file KWNDX_FORM names) on the message file visited: the
;;; diagnostics, a jump to a definition, completion that ignores case, and
;;; the index's quick fix through eglot-code-actions.  Writes one line per
;;; finding to the file that KWNDX_RESULT names, then ends.
;; As Emacs does before it reads init.el: the packages activated.
(require 'package)
(package-initialize)
(load (getenv "KWNDX_FORM") nil t)
(require 'xref)
(defvar kwndx-result nil)
(defun kwndx-say (line) (push line kwndx-result))
(defun kwndx-wait (done)
  (let ((tries 0))
    (while (and (not (funcall done)) (< tries 200))
      (accept-process-output nil 0.05)
      (setq tries (1+ tries)))))
(find-file "H.MSG")
;; eglot-ensure connects after the command that visited the file.
(run-hooks 'post-command-hook)
(kwndx-wait (lambda () (flymake-diagnostics)))
(kwndx-say (format "mode %s, eglot %s" major-mode (if (eglot-current-server) "on" "off")))
(dolist (d (sort (flymake-diagnostics) (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b)))))
  (kwndx-say (format "diagnostic %d %s" (line-number-at-pos (flymake-diagnostic-beg d))
                     (flymake-diagnostic-text d))))
;; From the mention of FILES on line 3 to the FILES line.
(goto-char (point-min))
(forward-line 2)
(search-forward "FIL")
(let ((xref-prompt-for-identifier nil))
  (call-interactively #'xref-find-definitions))
(kwndx-say (format "definition %d" (line-number-at-pos)))
;; "pri" typed at the end of line 5: PRINT, in its case.
(goto-char (point-min))
(forward-line 4)
(end-of-line)
(when (eq (char-before) ?\r) (backward-char))
(insert " pri")
(completion-at-point)
(kwndx-say (format "completed %s" (string-trim-right (thing-at-point 'line t))))
;; The index's diagnostic, on line 1: its quick fix writes the index.
(save-buffer)
(goto-char (point-min))
(eglot-code-actions (point-min) (line-end-position) "quickfix" t)
(kwndx-wait (lambda () (file-exists-p "H.NDX")))
(kwndx-say (format "index %s" (if (file-exists-p "H.NDX") "written" "not written")))
(with-temp-file (getenv "KWNDX_RESULT")
  (dolist (line (reverse kwndx-result)) (insert line "\n")))
(kill-emacs 0)
