"""The world the hook scenarios start from, and how to read what the three hooks did: the player
(base 0x7) at the origin, an open container menu with take-all visible, one crew member three
units away in dialogue. Faces are keywords with fixed form IDs, so removal lines can be written out."""
import copy

import scenario
from plugin_checks import ADDR, plugin_lines
from scenario import PLAYER, PLAYER_BASE

MENU_ACTOR = 0xFF000800
PLAYER_ARMOUR = ["Drab Coverall"]
# A value with its top bit set: a hook that narrowed or sign-changed it on the way would show.
VALUE = 0xFEDCBA9876543210
ANIMATION_KEYWORD = 0x800000
ANIMATION_ANSWER = 0xA5
NEUTRAL = 0xD755D

# Keywords by editor ID -> form ID, made in this order (the loaded-data array keeps it).
KEYWORDS = {
    "AnimFaceArchetypeMenu": ANIMATION_KEYWORD,
    "AnimFaceArchetypePlayer": 0x800001,
    "AnimFaceArchetypeHappy": 0x800002,
    "AnimFaceArchetypeAngry": 0x800003,
    "PlayerKeyword": 0x800004,
    "MoodAnimFaceSmile": 0x800005,
    "animfacearchetypegrim": 0x800006,
    "ANIMFACE": 0x800007,
    "AnimFac": 0x800008,
    "AnimFace": 0x800009,
}
EDITOR_IDS = {form_id: edid for edid, form_id in dict(KEYWORDS, AnimFaceArchetypeNeutral=NEUTRAL).items()}

SETUP = [{"event": "message", "type": 2}, {"event": "modelSetup"}]
SUMMARY_END = ("ReloadSettings", "info", "<<<<< reloaded settings")
LOGGING_TURNED_OFF = ("ReloadSettings", "info", "logging has been turned off")


def ini(human=1, crew=0, teammate=0, switch=1, logging=1):
    return (
        "[Settings]\n"
        f"bDialogueTargetMustHaveHumanRace={human}\n"
        f"bDialogueTargetMustHaveCrewKeyword={crew}\n"
        f"bDialogueTargetMustBePlayerTeammate={teammate}\n"
        f"bDynamicallySwitchMenuModel={switch}\n"
        f"bLogging={logging}\n"
    )


def actor(form_id, name, position, base_id=None, **fields):
    """An actor reference with an NPC base of its own (form ID form_id - 1 unless given)."""
    scene = {
        "formId": form_id,
        "baseFormId": form_id - 1 if base_id is None else base_id,
        "name": name,
        "position": position,
    }
    scene.update(fields)
    return scene


CREW = actor(
    0x5A1D1,
    "Ilse Marrow",
    [3, 0, 0],
    baseEditorId="IlseMarrow",
    inDialogue=True,
    crew="companion",
    armour=["Hull Suit", "Hull Helmet", "Hull Pack"],
)


def player(**fields):
    """The player's reference: at the origin, wearing the suit, changed by fields."""
    return dict({"position": [0, 0, 0], "armour": PLAYER_ARMOUR}, **fields)


def world(actors=(CREW,), events=SETUP, menu_keywords=("AnimFaceArchetypePlayer", "PlayerKeyword"), **fields):
    """A scenario of the standard world; fields replace or add top-level scenario fields."""
    scene = {
        "ini": ini(),
        "forms": [{"formId": f, "type": "keyword", "editorId": e} for e, f in KEYWORDS.items()],
        "player": player(),
        "actors": copy.deepcopy(list(actors)),
        "menuActor": {"keywords": list(menu_keywords)},
        "menuModel": {"value": VALUE, "animationAnswer": ANIMATION_ANSWER, "keyword": ANIMATION_KEYWORD},
        "events": copy.deepcopy(list(events)),
    }
    scene.update(copy.deepcopy(fields))
    return scene


def ref_desc(form_id, name, editor_id=None):
    """GetReferenceDescriptor of a reference, the address left open."""
    return f"[{ADDR} | {form_id:08X} | {name} | {editor_id or '{no_edid}'}]"


def form_desc(form_id, name=None, editor_id=None):
    """GetFormDescriptor with both flags, the address left open."""
    return f"[{ADDR} | {form_id:08X} | {name or '{unnamed}'} | {editor_id or '{no_edid}'}]"


def keyword_desc(form_id):
    return form_desc(form_id, None, EDITOR_IDS[form_id])


CREW_DESC = ref_desc(0x5A1D1, "Ilse Marrow")
CREW_BASE_DESC = form_desc(0x5A1D0, "Ilse Marrow", "IlseMarrow")
MENU_ACTOR_DESC = ref_desc(MENU_ACTOR, "Player")


def hook_lines(result):
    """The plugin lines after the start-up (which ends with the first settings summary, or the
    logging-off line after it): the hooks', their queries' and game loads'."""
    lines = plugin_lines(result)
    end = next((i + 1 for i, line in enumerate(lines) if line == SUMMARY_END), 0)
    if end < len(lines) and lines[end] == LOGGING_TURNED_OFF:
        end += 1
    return lines[end:]


def select(desc, reason=0):
    verb = "selecting" if reason == 0 else "skipping"
    return ("IsTESNPC", "info", f"  --->  {verb} HighActor {desc} | InvalidDialogueTargetReason: {reason}")


def switch_model(base_desc):
    return ("IsTESNPC", "info", f"switching DialogueTarget model to PlayerDialogueTargetActorBase {base_desc}")


def removal(keyword_id, actor_desc=MENU_ACTOR_DESC):
    return (
        "RemoveAllAnimFaceArchetypes",
        "info",
        f"  --->  removing Keyword {keyword_desc(keyword_id)} from Actor {actor_desc}",
    )


def face(actor_desc=MENU_ACTOR_DESC):
    return (
        "InitAnimations",
        "info",
        f"switching facial expression of MenuActor {actor_desc} to AnimFaceArchetypeNeutral",
    )


def armour(actor_desc):
    return ("CopyEquippedArmors", "info", f"switching MenuModel inventory of Actor {actor_desc}")


def invalid(code):
    """What hooks 3 and 2 write, in the order the game reaches them, when the selection is unusable."""
    return [
        ("InitAnimations", "info", f"exiting | MenuModel is invalid: {code}"),
        ("CopyEquippedArmors", "info", f"exiting | MenuModel is invalid: {code}"),
    ]


def switched(target_desc, base_desc, removed=(ANIMATION_KEYWORD, 0x800001), skipped=()):
    """The lines of a set-up that switches to target: skipping lines, selection, switch, face, armour.
    By default the faces removed are the one the game's animation start gave and the player's."""
    return (
        [select(desc, reason) for desc, reason in skipped]
        + [select(target_desc), switch_model(base_desc)]
        + [removal(k) for k in removed]
        + [face(), armour(target_desc)]
    )


def setup(result, index=-1):
    """The observation of a model set-up event (the last one by default)."""
    return [e for e in result["events"] if e["event"] == "modelSetup"][index]


def model(event):
    """What a set-up handed the game and got back, with the model actor as the game left it."""
    callees = event["callees"]
    return {
        "npcBase": [c["argument"] for c in callees["npcBase"]],
        "animations": [(c["actor"], c["keyword"]) for c in callees["animations"]],
        "armour": [(c["actor"], c["value"]) for c in callees["armour"]],
        "results": event["results"],
        "keywords": event["menuActorKeywords"],
        "worn": event["menuActorArmour"],
    }


def unswitched_model():
    """The model of a set-up the plugin left alone: the player's base, armour and face."""
    return {
        "npcBase": [PLAYER_BASE],
        "animations": [(MENU_ACTOR, ANIMATION_KEYWORD)],
        "armour": [(PLAYER, VALUE)],
        "results": {"npcBase": PLAYER_BASE, "animations": ANIMATION_ANSWER, "armour": len(PLAYER_ARMOUR)},
        # The game's animation start gives the actor the face it is passed.
        "keywords": ["AnimFaceArchetypePlayer", "PlayerKeyword", "ActorTypeHuman", "AnimFaceArchetypeMenu"],
        "worn": PLAYER_ARMOUR,
    }


def switched_model(target, base, worn, keywords=("PlayerKeyword", "ActorTypeHuman", "AnimFaceArchetypeNeutral")):
    """The model of a set-up switched to target: its base, its armour (worn), a neutral face."""
    return {
        "npcBase": [base],
        "animations": [(MENU_ACTOR, ANIMATION_KEYWORD)],
        "armour": [(target, VALUE)],
        "results": {"npcBase": base, "animations": ANIMATION_ANSWER, "armour": len(worn)},
        "keywords": list(keywords),
        "worn": list(worn),
    }


# The model of a set-up switched to the standard crew member.
CREW_MODEL = switched_model(0x5A1D1, 0x5A1D0, CREW["armour"])


def run(scene):
    return scenario.harness().run(scene)
