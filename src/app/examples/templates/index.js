// The words of the example documents, one module per language.
import zh from './zh.js';
import en from './en.js';
import fr from './fr.js';
import de from './de.js';
import ru from './ru.js';
import it from './it.js';
import ja from './ja.js';
import ko from './ko.js';
import es from './es.js';
import pt from './pt.js';
import ar from './ar.js';
import hi from './hi.js';
import pa from './pa.js';
import vi from './vi.js';
import id from './id.js';
import ur from './ur.js';
import mn from './mn.js';

/** Language code to the words of its examples. */
export const EXAMPLE_TEXTS = Object.freeze({ zh, en, fr, de, ru, it, ja, ko, es, pt, ar, hi, pa, vi, id, ur, mn });
